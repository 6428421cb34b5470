// Tests of the model reader: a sound model read whole, and a table of
// damaged models, each refused with its message. The library's data is
// copied into a buffer of exactly its size, so that a read past its end is
// caught by the address sanitizer.
#include "host/control_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controls/interface/model_image.h"

namespace host {
namespace {

int32_t HOST_API NoProc(HostControl, HostWindow, uint16_t, HostWParam,
                        HostLParam) {
  return 0;
}

// A small model: Caption (standard), Size (record), Style (enumerated),
// events Click (standard) and Fired.
struct Sample {
  ModelImage im;
  ControlModel model{};
  // The references are kept so that the damage cases can find the records and lists again and
  // overwrite single fields.
  uint16_t size_ref = 0, style_ref = 0, fired_ref = 0, plist = 0, elist = 0;

  Sample() {
    const uint16_t name = im.AddText("Gauge");
    const uint16_t base = im.AddText("static");
    PropertyInfo size{};
    size.name = im.AddText("Size");
    size.flags = kTypeShort | kPropSetData | kPropGetData | kPropSaved;
    // A short at offset 2 ends exactly at the end of the 4-byte block set below, so the sound
    // model also covers the limit and offset 3 is the first to fail.
    size.data_offset = 2;
    PropertyInfo style{};
    style.name = im.AddText("Style");
    style.flags = kTypeEnum | kPropSetMessage | kPropGetMessage;
    style.enum_texts = im.AddEnumTexts({"0 - Flat", "1 - Round"});
    style.enum_largest = 2;  // one value without a text is allowed
    size_ref = im.AddProperty(size);
    style_ref = im.AddProperty(style);
    EventInfo fired{};
    fired.name = im.AddText("Fired");
    fired_ref = im.AddEvent(fired);
    // The order fixes the numbers in the messages: Caption is property 0, Size 1, Style 2. Entries
    // are 2 bytes wide, so the one for Size is at plist + 2.
    plist = im.AddList({StandardEntry(kStdCaption), size_ref, style_ref});
    elist = im.AddList({StandardEntry(kEvClick), fired_ref});
    model.version = kModelVersion;
    model.procedure = NoProc;
    model.data_size = 4;
    model.class_name = name;
    // No default name, so the reader has to fall back on the class name.
    model.default_name = 0;
    model.base_class = base;
    model.property_list = plist;
    model.event_list = elist;
  }
  // Overwrites bytes of the image.
  void Poke(uint32_t at, std::vector<uint8_t> bytes) {
    // The image is changed in place, which keeps its size and all references valid. Nothing checks
    // the range, so at and the bytes have to lie inside the image.
    auto* d = const_cast<uint8_t*>(im.data());
    for (size_t i = 0; i < bytes.size(); ++i) d[at + i] = bytes[i];
  }
  bool Read(ControlClass* cls, std::string* error, uint32_t size = 0) {
    // A size of 0 takes the whole image; any other value keeps only that many leading bytes and
    // must not exceed the image's size.
    const uint32_t n = size != 0 ? size : im.size();
    std::vector<uint8_t> exact(im.data(), im.data() + n);
    return ReadModel(nullptr, model, exact.data(), n, cls, error);
  }
};

TEST(ReadModel, ReadsASoundModel) {
  Sample s;
  ControlClass cls;
  std::string error;
  ASSERT_TRUE(s.Read(&cls, &error)) << error;
  EXPECT_EQ(cls.class_name, "Gauge");
  EXPECT_EQ(cls.default_name, "Gauge");
  EXPECT_EQ(cls.base_class, "static");
  ASSERT_EQ(cls.properties.size(), 3u);
  EXPECT_TRUE(cls.properties[0].standard);
  EXPECT_EQ(cls.properties[0].name, "Caption");
  EXPECT_EQ(cls.properties[1].name, "Size");
  EXPECT_EQ(cls.properties[1].offset, 2);
  EXPECT_EQ(cls.properties[2].enum_texts,
            (std::vector<std::string>{"0 - Flat", "1 - Round"}));
  ASSERT_EQ(cls.events.size(), 2u);
  EXPECT_EQ(cls.events[0].name, "Click");
  EXPECT_EQ(cls.events[1].name, "Fired");
  // Looked up in lower case to show that letter case is ignored; the result is the place in the
  // property list.
  EXPECT_EQ(cls.FindProperty("style"), 2);
  EXPECT_EQ(cls.FindStandard(kStdCaption), 0);
  EXPECT_EQ(cls.FindStandardEvent(kEvClick), 0);
}

TEST(ReadModel, RefusesDamagedModels) {
  // Each case damages a sound sample in one respect and gives the full message expected, so a
  // refusal for another reason fails the test.
  struct Case {
    const char* what;
    std::function<void(Sample&)> damage;
    const char* error;
  } cases[] = {
      {"version", [](Sample& s) { s.model.version = 0x0200; },
       "model version 0200 is not the host's version 0100"},
      {"procedure", [](Sample& s) { s.model.procedure = nullptr; },
       "the model has no control procedure"},
      {"class name outside", [](Sample& s) { s.model.class_name = 0xFFF0; },
       "the class name is empty or lies outside the library's data"},
      {"class name none", [](Sample& s) { s.model.class_name = 0; },
       "the class name is empty or lies outside the library's data"},
      {"base class", [](Sample& s) { s.model.base_class = 0xF000; },
       "control Gauge: the platform class name is empty or outside the data"},
      {"property list outside",
       [](Sample& s) { s.model.property_list = 0xF000; },
       "control Gauge: the property list does not end inside the library's "
       "data"},
      {"property list unended",
       [](Sample& s) {
         // The list starts at the last two bytes, which become the nonzero entry 0x0101. The
         // reader accepts it, steps on and finds no room for the closing 0.
         s.model.property_list = static_cast<uint16_t>(s.im.size() - 2);
         s.Poke(s.im.size() - 2, {1, 1});
       },
       "control Gauge: the property list does not end inside the library's "
       "data"},
      {"record outside",
       [](Sample& s) {
         // Bytes are low first, so this is the reference 0x7FF0: too low for a standard entry and
         // beyond the end of the image.
         s.Poke(s.plist + 2, {0xF0, 0x7F});
       },
       "control Gauge: property 1: its record lies outside the library's data"},
      {"record at the very end",
       [](Sample& s) {
         // The reference itself is inside the data, but only 8 bytes follow and the record is
         // longer, its enum_texts alone being at offset 12. This tests the width part of the
         // bounds check.
         const uint32_t at = s.im.size() - 8;
         s.Poke(s.plist + 2,
                {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)});
       },
       "control Gauge: property 1: its record lies outside the library's data"},
      {"name outside",
       [](Sample& s) {
         // The name reference is the first field of the record, so poking at size_ref replaces it
         // with 0x7FFF.
         s.Poke(s.size_ref, {0xFF, 0x7F});
       },
       "control Gauge: property 1: its name lies outside the library's data"},
      {"type", [](Sample& s) { s.Poke(s.size_ref + 2, {9}); },
       "control Gauge: property Size: unknown value type 9"},
      {"offset", [](Sample& s) { s.Poke(s.size_ref + 6, {3}); },
       "control Gauge: property Size: data block offset 3 lies outside the "
       "control's data block of 4 bytes"},
      {"indexed in the block",
       [](Sample& s) { s.Poke(s.size_ref + 3, {0x21}); },
       "control Gauge: property Size: an indexed property cannot live in the "
       "data block"},
      {"enumeration texts unended",
       [](Sample& s) {
         // Points enum_texts at the last byte of the image, which the next poke turns from a
         // possible terminator into a letter, so the search for a zero reaches the end.
         s.Poke(s.style_ref + 12,
                {static_cast<uint8_t>(s.im.size() - 1),
                 static_cast<uint8_t>((s.im.size() - 1) >> 8)});
         s.Poke(s.im.size() - 1, {'x'});
       },
       "control Gauge: property Style: its enumeration texts do not end inside "
       "the data"},
      {"standard event",
       [](Sample& s) {
         // Entry 0xFFF0 stands for standard event 0xFFFF - 0xFFF0 = 15.
         s.Poke(s.elist, {0xF0, 0xFF});
       },
       "control Gauge: event 0 names standard event 15, which does not exist"},
      {"event record",
       [](Sample& s) {
         s.Poke(s.elist + 2, {0xF0, 0x7F});
       },
       "control Gauge: event 1: its record lies outside the library's data"},
      {"empty event name",
       [](Sample& s) {
         // A name reference of 0 is refused by the bounds check and shares its message with an
         // empty text.
         s.Poke(s.fired_ref, {0, 0});
       },
       "control Gauge: event 1: its name is empty or lies outside the data"},
  };
  for (const Case& c : cases) {
    // A new sample for each case keeps the damages from adding up. The EXPECT checks let the
    // remaining cases run after a failure.
    Sample s;
    c.damage(s);
    ControlClass cls;
    std::string error;
    EXPECT_FALSE(s.Read(&cls, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// Cutting at elist + 3 keeps the first event entry and one byte of the second, so reading the
// second word fails. All that is checked before the event list still has to pass for this message
// to appear.
TEST(ReadModel, DataShorterThanItsReferencesIsRefused) {
  Sample s;
  ControlClass cls;
  std::string error;
  // Cut the data just before the event list: the list lies outside.
  EXPECT_FALSE(s.Read(&cls, &error, s.elist + 3));
  EXPECT_EQ(
      error,
      "control Gauge: the event list does not end inside the library's data");
  // With null data and size 0 the version and procedure still pass, and the class name is the
  // first reference to be refused.
  EXPECT_FALSE(ReadModel(nullptr, s.model, nullptr, 0, &cls, &error));
}

}  // namespace
}  // namespace host
