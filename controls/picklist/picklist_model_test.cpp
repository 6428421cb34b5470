// Tests of the PickList control's library data: the model, the 38 property
// entries with their records, the order the records lie in, the Style
// texts, and the event list.
#include "controls/picklist/picklist_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace picklist {
namespace {

// Gives BuildModel a procedure with a recognisable address; the tests compare the pointer and do
// not call it.
int32_t HOST_API NoProc(HostControl, HostWindow, uint16_t, HostWParam,
                        HostLParam) {
  return 0;
}

// Builds a fresh image and model for each test. References are byte offsets into the image, so the
// helpers follow a list word to a record and the record's name to its text.
class Model : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on an incomplete image.
  void SetUp() override { ASSERT_TRUE(BuildModel(image, model, NoProc)); }
  // Joins two bytes, low byte first, without needing alignment: 0x02 then 0x58 gives 0x5802.
  uint16_t Word(uint32_t at) const {
    return static_cast<uint16_t>(image.data()[at] | image.data()[at + 1] << 8);
  }
  const char* Text(uint16_t ref) const {
    return reinterpret_cast<const char*>(image.data() + ref);
  }
  // Valid just for positions 23 to 37: standard entries hold values such as 0xFFFF, not offsets of
  // records. Copying the bytes avoids reading a record through a misaligned pointer.
  PropertyInfo Record(int index) const {
    PropertyInfo p;
    std::memcpy(&p, image.data() + Word(model.property_list + 2 * index),
                sizeof p);
    return p;
  }
  ModelImage image;
  ControlModel model{};
};

TEST_F(Model, TheControlModel) {
  // The unary plus hands the macro a temporary instead of a reference to the member, and makes
  // byte-sized fields print as numbers.
  EXPECT_EQ(+model.version, 0x0100);
  EXPECT_EQ(+model.model_flags, 0x3u);
  EXPECT_TRUE(model.procedure == &NoProc);
  EXPECT_EQ(+model.class_style, 0x0003);
  EXPECT_EQ(+model.window_style, 0x40A00081u);
  // Two bytes each for style, font, sorted and find_index, plus four for find_string, with no
  // padding.
  EXPECT_EQ(+model.data_size, 12);
  EXPECT_EQ(+model.picture, 8000);
  EXPECT_STREQ(Text(model.default_name), "PickList");
  EXPECT_STREQ(Text(model.class_name), "PickList");
  EXPECT_STREQ(Text(model.base_class), "ListBox");
  EXPECT_EQ(+model.default_property, 0);
  EXPECT_EQ(+model.default_event, 0);
}

TEST_F(Model, ThePropertyListAndItsRecords) {
  // Written out because the values follow no steady sequence: TabIndex is 0xFFEC, TabStop 0xFFE7
  // and DragIcon 0xFFE9.
  const uint16_t standard[kStandardCount] = {
      0xFFFF, 0xFFFE, 0xFFFC, 0xFFFB, 0xFFFA, 0xFFF9, 0xFFF8, 0xFFF7,
      0xFFF4, 0xFFEC, 0xFFE7, 0xFFE9, 0xFFEA, 0xFFF6, 0xFFEB, 0xFFE6,
      0xFFF5, 0xFFF2, 0xFFF1, 0xFFF0, 0xFFEF, 0xFFEE, 0xFFED};
  for (int i = 0; i < kStandardCount; ++i) {
    EXPECT_EQ(Word(model.property_list + 2 * i), standard[i]) << i;
  }
  // The 38 entries take 76 bytes; the word after them must be zero.
  EXPECT_EQ(Word(model.property_list + 2 * kPropertyCount), 0);
  // The expected values are repeated here instead of taken from the builder's table, so an
  // accidental edit there fails the test.
  struct Row {
    const char* name;
    uint32_t flags;
    uint8_t offset;
  };
  const Row rows[] = {{"ListCount", 0x5802, 0},  {"SelCount", 0x5802, 0},
                      {"ListIndex", 0x4C02, 0},  {"TopIndex", 0x4C02, 0},
                      {"List", 0x4D01, 0},       {"Empty", 0x4C04, 0},
                      {"SelList", 0x5902, 0},    {"Style", 0x212406, 0},
                      {"Text", 0x4C01, 0},       {"Sorted", 0x212404, 4},
                      {"Selected", 0x4D04, 0},   {"FindString", 0x2C01, 6},
                      {"FindIndex", 0x3802, 10}, {"ItemData", 0x4D03, 0},
                      {"hWnd", 0x5802, 0}};
  // Starting at 0 also makes the first record's reference prove nonzero.
  uint16_t last = 0;
  for (int i = kStandardCount; i < kPropertyCount; ++i) {
    const Row& row = rows[i - kStandardCount];
    const uint16_t ref = Word(model.property_list + 2 * i);
    EXPECT_GT(ref, last) << row.name << ": records lie in list order";
    last = ref;
    const PropertyInfo p = Record(i);
    EXPECT_STREQ(Text(p.name), row.name);
    EXPECT_EQ(+p.flags, row.flags) << row.name;
    EXPECT_EQ(+p.data_offset, row.offset) << row.name;
    for (int b = 7; b <= 11; ++b) EXPECT_EQ(image.data()[ref + b], 0) << b;
    EXPECT_EQ(+p.reserved2, 0);
    // Style alone has enumeration texts; the next test checks them.
    if (i == kStyle) continue;
    EXPECT_EQ(+p.enum_texts, 0) << row.name;
    EXPECT_EQ(+p.enum_largest, 0) << row.name;
  }
}

TEST_F(Model, StyleTextsAsTheFormsShowThem) {
  const PropertyInfo style = Record(kStyle);
  EXPECT_EQ(+style.enum_largest, 2);
  std::vector<std::string> texts;
  // Texts lie back to back, and a zero byte where the next would start ends the run. The first has
  // 20 characters, so the step is 21 bytes.
  for (const char* t = Text(style.enum_texts); *t != 0;
       t += std::strlen(t) + 1) {
    texts.emplace_back(t);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"0 - Single Selection",
                                             "1 - Entended Selection",
                                             "2 - Multiple Selection"}));
  // Between the SelList and the Style records.
  EXPECT_GT(style.enum_texts, Word(model.property_list + 2 * kSelList));
  EXPECT_LT(style.enum_texts, Word(model.property_list + 2 * kStyle));
}

TEST_F(Model, TheEventList) {
  for (int i = 0; i < 2; ++i) {
    EventInfo e;
    std::memcpy(&e, image.data() + Word(model.event_list + 2 * i), sizeof e);
    EXPECT_STREQ(Text(e.name), i == 0 ? "Click" : "DblClick");
    EXPECT_EQ(+e.param_count, 0);
    EXPECT_EQ(+e.param_words, 0);
    EXPECT_EQ(+e.param_types, 0);
    // Must stop the test here: with reference 0, the next line would read the image's first bytes
    // as the profile.
    ASSERT_NE(+e.profile, 0);
    EXPECT_STREQ(Text(e.profile), "");
    EXPECT_EQ(+e.flags, 0u);
  }
  // Standard events sit at their own numbers, stored as 0xFFFF less the number: 0xFFFD at position
  // 2, 0xFFF4 at 11.
  for (int n = 2; n <= 11; ++n) {
    EXPECT_EQ(Word(model.event_list + 2 * n), 0xFFFF - n) << n;
  }
  EXPECT_EQ(Word(model.event_list + 2 * kEventCount), 0);
}

}  // namespace
}  // namespace picklist
