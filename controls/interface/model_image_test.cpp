// Tests of the model image builder: references, layout of lists and texts,
// and the 64 KiB bound.
#include "controls/interface/model_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Puts a word together low byte first, the order in which AddList and SetListEntry store it.
uint16_t Word(const ModelImage& im, uint32_t at) {
  return static_cast<uint16_t>(im.data()[at] | im.data()[at + 1] << 8);
}

TEST(ModelImage, NoReferenceIsZeroAndPiecesFollowInOrder) {
  ModelImage im;
  const uint16_t a = im.AddText("Caption");
  const uint16_t b = im.AddEnumTexts({"0 - One", "1 - Two"});
  const uint16_t list = im.AddList({0xFFFF, a});
  EXPECT_EQ(a, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(im.data() + a), "Caption");
  // "Caption" takes 7 bytes and its zero, so with a at 2 the next piece starts at 10.
  EXPECT_EQ(b, a + 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(im.data() + b + 8), "1 - Two");
  EXPECT_EQ(im.data()[b + 16], 0);  // the empty text that ends them
  // Two texts of 8 bytes and the empty text make 17, which puts the list at 27: pieces follow one
  // another without alignment.
  EXPECT_EQ(list, b + 17);
  EXPECT_EQ(Word(im, list), 0xFFFF);
  EXPECT_EQ(Word(im, list + 2), a);
  EXPECT_EQ(Word(im, list + 4), 0);
  EXPECT_EQ(im.size(), list + 6u);
}

TEST(ModelImage, ReservedListIsFilledInPlace) {
  ModelImage im;
  const uint16_t list = im.ReserveList(2);
  im.SetListEntry(list, 1, 0x1234);
  // Position 9 of a list at 2 would be offset 20, past the image's 8 bytes.
  im.SetListEntry(list, 9, 0x5555);  // outside: ignored
  EXPECT_EQ(Word(im, list), 0);
  EXPECT_EQ(Word(im, list + 2), 0x1234);
  EXPECT_EQ(im.size(), list + 6u);
}

TEST(ModelImage, RecordsAreStoredAsLaidOut) {
  ModelImage im;
  PropertyInfo p{};
  p.name = 0x0102;
  // Stored as the bytes 02 44 01 00 straight after the 2-byte name, which brings data_offset to
  // byte 6; padding inside the record would break these checks.
  p.flags = 0x14402;
  p.data_offset = 9;
  const uint16_t at = im.AddProperty(p);
  EXPECT_EQ(Word(im, at), 0x0102);
  EXPECT_EQ(im.data()[at + 2], 0x02);
  EXPECT_EQ(im.data()[at + 3], 0x44);
  EXPECT_EQ(im.data()[at + 4], 0x01);
  EXPECT_EQ(im.data()[at + 6], 9);
}

TEST(ModelImage, AnAppendPastSixtyFourKiBFailsAndChangesNothing) {
  ModelImage im;
  // With the 2 reserved bytes this fills the image to exactly 65536.
  std::vector<uint8_t> big(65534, 'x');
  EXPECT_EQ(im.AddBytes(big.data(), static_cast<uint32_t>(big.size())), 2);
  EXPECT_EQ(im.size(), 65536u);
  // Even an empty text needs one byte, for its zero.
  EXPECT_EQ(im.AddText(""), 0);
  EXPECT_EQ(im.size(), 65536u);
}

}  // namespace
