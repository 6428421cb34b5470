// Tests of the Label3D records as the host reads them out of the library's
// data: the model, the 26-entry list, the records in their order, the
// enumeration texts and the event.
#include "controls/label3d/label_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/label3d/label_data.h"

namespace {

// Builds the label's model image afresh for each test and reads it back as raw bytes, following
// 16-bit offsets from the start of the image. The model gives the offsets of the property list and
// the event list, their words lead to records, and the records' name and text fields are offsets
// again. The fixture's readers follow one such step each, and the tests combine them. NoProc
// serves here only as an address that the model must carry unchanged.
int32_t HOST_API NoProc(HostControl, HostWindow, uint16_t, HostWParam,
                        HostLParam) {
  return 0;
}

class LabelModelTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test reads offsets out of a
  // model that was not built.
  void SetUp() override { ASSERT_TRUE(BuildLabelModel(im_, NoProc, model_)); }
  uint16_t Word(uint32_t at) const {
    // The low byte comes first: the bytes F3 FF read as 0xFFF3.
    return static_cast<uint16_t>(im_.data()[at] | im_.data()[at + 1] << 8);
  }
  std::string Text(uint16_t ref) const {
    return reinterpret_cast<const char*>(im_.data() + ref);
  }
  PropertyInfo Record(uint16_t ref) const {
    PropertyInfo p;
    // Copying the bytes out means a record may start at any offset, whatever alignment
    // PropertyInfo has.
    std::memcpy(&p, im_.data() + ref, sizeof p);
    return p;
  }
  std::vector<std::string> EnumTexts(uint16_t ref) const {
    std::vector<std::string> out;
    // The texts lie back to back, each with its own zero, and an empty text ends them. "0 - Left"
    // has 8 characters, so the next text starts 9 bytes further on.
    while (im_.data()[ref] != 0) {
      out.push_back(Text(ref));
      ref = static_cast<uint16_t>(ref + out.back().size() + 1);
    }
    return out;
  }
  ModelImage im_;
  ControlModel model_{};
};

TEST_F(LabelModelTest, ModelFields) {
  EXPECT_EQ(model_.version, 0x0100);
  EXPECT_EQ(+model_.model_flags, 0xCu);
  EXPECT_TRUE(model_.procedure == NoProc);
  EXPECT_EQ(model_.class_style, 0);
  EXPECT_EQ(+model_.window_style, 0x4200000Bu);
  EXPECT_EQ(model_.data_size, 36);
  EXPECT_EQ(model_.picture, 8000);
  EXPECT_EQ(Text(model_.default_name), "Label3D");
  EXPECT_EQ(Text(model_.class_name), "Label3D");
  EXPECT_EQ(Text(model_.base_class), "button");
  EXPECT_EQ(model_.default_property, 0);
  EXPECT_EQ(model_.default_event, 0);
}

TEST_F(LabelModelTest, PropertyListEntriesAndRecords) {
  const uint16_t standard[12] = {0xFFF3, 0xFFFF, 0xFFFC, 0xFFFB,
                                 0xFFFA, 0xFFF9, 0xFFF2, 0xFFF1,
                                 0xFFF0, 0xFFEF, 0xFFEE, 0xFFED};
  const uint16_t list = model_.property_list;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Word(list + 2 * i), standard[i]) << i;
  EXPECT_EQ(Word(list + 2 * 26), 0);

  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t offset;
    std::vector<std::string> texts;
  };
  const Case cases[26 - 12] = {
      {"Height", 0x14402, 2, {}},
      {"Width", 0x14402, 0, {}},
      {"Raised", 0x14404, 4, {}},
      {"TextShadow", 0x14404, 6, {}},
      {"TextShadowCol", 0x14405, 8, {}},
      {"AlignHor", 0x14406, 0, {"0 - Left", "1 - Center", "2 - Right"}},
      {"Border", 0x14404, 0, {}},
      {"BorderWidth", 0x14402, 0, {}},
      {"AlignVert", 0x14406, 0, {"0 - Top", "1 - Center", "2 - Bottom"}},
      {"WaveFile", 0x12201, 0, {}},
      {"WaveStyle", 0x14406, 0, {"0 - Synchronous", "1 - Asynchronous"}},
      {"WaveLoop", 0x14404, 0, {}},
      {"WaveEnabled", 0x14404, 0, {}},
      {"Version", 0x4002, 0, {}},
  };
  for (int i = 12; i < 26; ++i) {
    const Case& c = cases[i - 12];
    const uint16_t ref = Word(list + 2 * i);
    ASSERT_LT(ref, kStandardLowest) << i;
    const PropertyInfo p = Record(ref);
    EXPECT_EQ(Text(p.name), c.name) << i;
    EXPECT_EQ(+p.flags, c.flags) << c.name;
    EXPECT_EQ(p.data_offset, c.offset) << c.name;
    EXPECT_EQ(p.reserved1, 0) << c.name;
    EXPECT_EQ(p.default_value, 0) << c.name;
    EXPECT_EQ(p.reserved2, 0) << c.name;
    if (c.texts.empty()) {
      EXPECT_EQ(p.enum_texts, 0) << c.name;
      EXPECT_EQ(p.enum_largest, 0) << c.name;
    } else {
      EXPECT_EQ(EnumTexts(p.enum_texts), c.texts) << c.name;
      EXPECT_EQ(p.enum_largest, 2) << c.name;
    }
  }
}

TEST_F(LabelModelTest, RecordsLieInTheirOrder) {
  const char* order[] = {
      "WaveFile",    "WaveStyle", "AlignHor",    "AlignVert",     "Width",
      "Height",      "Raised",    "TextShadow",  "TextShadowCol", "Border",
      "BorderWidth", "WaveLoop",  "WaveEnabled", "Version"};
  std::vector<std::pair<uint16_t, std::string>> found;
  for (int i = 12; i < 26; ++i) {
    const uint16_t ref = Word(model_.property_list + 2 * i);
    found.emplace_back(ref, Text(Record(ref).name));
  }
  std::sort(found.begin(), found.end());
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(found[i].second, order[i]);
    if (i > 0) {
      EXPECT_EQ(found[i].first, found[i - 1].first + 16);
    }
  }
}

TEST_F(LabelModelTest, EventListHoldsClicked) {
  const uint16_t list = model_.event_list;
  const uint16_t ref = Word(list);
  // The list is a single offset followed by the zero word that ends it.
  EXPECT_EQ(Word(list + 2), 0);
  EventInfo e;
  std::memcpy(&e, im_.data() + ref, sizeof e);
  EXPECT_EQ(Text(e.name), "Clicked");
  EXPECT_EQ(e.param_count, 0);
  EXPECT_EQ(e.param_words, 0);
  EXPECT_EQ(e.param_types, 0);
  EXPECT_EQ(e.profile, 0);
  EXPECT_EQ(+e.flags, 0u);
}

}  // namespace
