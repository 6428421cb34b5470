// Keys: building them from a record's parts, their order for every kind, the
// largest key of a kind, and the definition checks that keep reads in bounds.
#include "engine/index/keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/index/index_format.h"
#include "engine/index/key_expression.h"
#include "testing/engine_files.h"

namespace engine {
namespace {

using Header = std::array<uint8_t, ix::kBlockSize>;
using Bytes = std::vector<uint8_t>;
using testing_support::CaseFoldingTable;
using testing_support::Field;

// Record layout: tag, CODE (4-byte binary), NAME 'C' 8, NUM 'N' 6,
// WIDE 'N' 12.
const FieldDescriptor kFields[] = {Field("CODE", 'B', 4), Field("NAME", 'C', 8),
                                   Field("NUM", 'N', 6),
                                   Field("WIDE", 'N', 12)};
// The tag byte and the four fields make 31 bytes. Part offsets in a header count from after the
// tag, so NAME is at 4, NUM at 12 and WIDE at 18, one less than their positions in the record.
constexpr uint32_t kRecordLength = 1 + 4 + 8 + 6 + 12;

// The header request 20 would write for expression and flags.
Header MakeHeader(const char* expression, uint16_t flags,
                  const uint8_t* table = nullptr) {
  // Zero-filled, so the collate size stays 0 when no table is given, as the layout check demands
  // without KEY_COLLATED.
  Header h{};
  CompiledKey key;
  EXPECT_EQ(CompileKeyExpression(expression, flags, kFields, 4, &key), kOk);
  // The compiled length covers the parts only; the header's length also counts the enumerator.
  // NAME + NUM without KEY_UNIQUE gives 14 + 2 = 16, and so 509 / 21 = 24 keys per node.
  uint32_t length = key.length + ((flags & KEY_UNIQUE) ? 0 : 2);
  h[ix::kKeyLengthOffset] = static_cast<uint8_t>(length);
  h[ix::kKeysPerNodeOffset] = ix::CapacityFor(length);
  if (table != nullptr) {
    // The flag has to be added before the flags are stored below, since a collate size of 256 is
    // accepted only together with it.
    flags |= KEY_COLLATED;
    std::memcpy(h.data() + ix::kCollateTableOffset, table, 256);
    ix::Put16(h.data() + ix::kCollateSizeOffset, 256);
  }
  ix::Put16(h.data() + ix::kKeyFlagsOffset, flags);
  h[ix::kPartCountOffset] = key.part_count;
  std::memcpy(h.data() + ix::kPartsOffset, key.parts, sizeof key.parts);
  // BuildKey and CompareKeys do no checks of their own, so a header is proved acceptable here
  // before a test uses it.
  EXPECT_EQ(CheckKeyDefinition(h.data(), kRecordLength), kOk) << expression;
  return h;
}

// Field values for MakeRecord. A case names just the fields it cares about; the others become zero
// or blanks.
struct Record {
  uint32_t code = 0;
  std::string name = "";
  std::string num = "";
  std::string wide = "";
};

// Lays the values out as a data file record: code low byte first, text left-aligned, padded with
// spaces and cut at the field's width. The fixed positions 5, 13 and 19 must follow kFields.
Bytes MakeRecord(const Record& r) {
  Bytes rec(kRecordLength, ' ');
  rec[0] = ' ';
  for (int i = 0; i < 4; ++i)
    rec[1 + i] = static_cast<uint8_t>(r.code >> (8 * i));
  std::memcpy(rec.data() + 5, r.name.data(),
              std::min<size_t>(r.name.size(), 8));
  std::memcpy(rec.data() + 13, r.num.data(), std::min<size_t>(r.num.size(), 6));
  std::memcpy(rec.data() + 19, r.wide.data(),
              std::min<size_t>(r.wide.size(), 12));
  return rec;
}

// Builds into a guarded buffer and checks that nothing after the L bytes of
// the key was written.
Bytes Build(const Header& h, const Record& r) {
  // The longest key is 64 bytes, so at least 16 guard bytes remain behind any key.
  std::array<uint8_t, 80> buffer;
  buffer.fill(0xA5);
  Bytes record = MakeRecord(r);
  BuildKey(h.data(), record.data(), buffer.data());
  const uint32_t length = ix::KeyLength(h.data());
  for (uint32_t i = length; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xA5) << i;
  return Bytes(buffer.begin(), buffer.begin() + length);
}

// The number in "   -7 " ends at the trailing space; -7 modulo 2^32 is 0xFFFFFFF9, of which a
// short key keeps F9 FF, followed by the zero enumerator. 70000 is 0x11170, so its short key is 70
// 11: the high part is dropped without an error.
TEST(BuildKeyTest, PartsInOrderThenTheEnumerator) {
  // The characters { and ` lie just outside a to z and must survive UPPER. Over the numeric field
  // NUM, UPPER changes nothing: the expected key keeps its lowercase a and b. SUBSTR counts from
  // 1, so (NAME,2,3) of abcdefgh is bcd.
  struct Case {
    const char* expression;
    uint16_t flags;
    Record record;
    Bytes key;
  } cases[] = {
      {"CODE", KEY_UNIQUE | KEY_LONG_INT, {.code = 5}, {5, 0, 0, 0}},
      {"CODE", KEY_LONG_INT, {.code = 0x01020304}, {4, 3, 2, 1, 0, 0}},
      {"NUM", KEY_SHORT_INT, {.num = "   -7 "}, {0xF9, 0xFF, 0, 0}},
      {"NUM", KEY_UNIQUE | KEY_SHORT_INT, {.num = "70000"}, {0x70, 0x11}},
      {"NAME",
       KEY_UNIQUE | KEY_CHARACTER,
       {.name = "abcXYZ{`"},
       {'a', 'b', 'c', 'X', 'Y', 'Z', '{', '`'}},
      {"UPPER(NAME)",
       KEY_UNIQUE | KEY_CHARACTER,
       {.name = "abcXYZ{`"},
       {'A', 'B', 'C', 'X', 'Y', 'Z', '{', '`'}},
      {"UPPER(NUM) + SUBSTR(NAME,2,3)",
       KEY_CHARACTER,
       {.name = "abcdefgh", .num = "12ab  "},
       {'1', '2', 'a', 'b', ' ', ' ', 'b', 'c', 'd', 0, 0}},
      // An integer key over a field that is not numeric text takes the
      // field's bytes as stored.
      {"NAME", KEY_UNIQUE | KEY_SHORT_INT, {.name = "xyz"}, {'x', 'y'}},
      // A character key over numeric text keeps the text.
      {"NUM",
       KEY_UNIQUE | KEY_CHARACTER,
       {.num = "-7"},
       {'-', '7', ' ', ' ', ' ', ' '}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Build(MakeHeader(c.expression, c.flags), c.record), c.key);
  }
}

// Conversion takes one sign at most and stops at the first character that is not a digit, so a
// second minus or a space after the sign leaves 0. Short texts are padded with spaces by
// MakeRecord. The 12-digit text fills WIDE, the record's last field, so only the width stops the
// scan there.
TEST(BuildKeyTest, NumericTextConversion) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"12.75", 12},
      {"  -40", static_cast<uint32_t>(-40)},
      {"ABC", 0},
      {"", 0},
      {"-", 0},
      {"   +", 0},
      {"+5", 5},
      {"--5", 0},
      {"- 5", 0},
      {"4294967301", 5},              // modulo 2^32
      {"123456789012", 3197704724u},  // digits to the field's end
      {" 7 8", 7},
  };
  const Header h = MakeHeader("WIDE", KEY_UNIQUE | KEY_LONG_INT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An unsigned copy, so that the shifts yield the expected bytes low byte first. For -40 the
    // value is 0xFFFFFFD8 and the key D8 FF FF FF.
    uint32_t v = c.value;
    EXPECT_EQ(
        Build(h, {.wide = c.text}),
        (Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}));
  }
}

// The sign of CompareKeys(a, b), checked against CompareKeys(b, a).
int Order(const Header& h, const Bytes& a, const Bytes& b) {
  // Only the sign is compared, because CompareKeys may return any magnitude, for example a
  // difference of two bytes. Swapping the arguments must reverse the sign, and equal keys must
  // give 0 both ways.
  int ab = CompareKeys(h.data(), a.data(), b.data());
  int ba = CompareKeys(h.data(), b.data(), a.data());
  int sign = (ab > 0) - (ab < 0);
  EXPECT_EQ(sign, -((ba > 0) - (ba < 0)));
  return sign;
}

// The keys are written by hand, not built, so a failure here points at the comparison alone. Each
// header supplies the flags, length and table that choose the order.
TEST(CompareKeysTest, OrderOfEachKind) {
  const auto fold = CaseFoldingTable();
  std::array<uint8_t, 256> reversed;
  // Weights that run against the byte values: a (97) weighs 158 and b (98) weighs 157, so a sorts
  // after b. Byte 0xFF weighs 0 and byte 0x01 weighs 254, which would come out reversed if weights
  // were read as signed.
  for (int c = 0; c < 256; ++c) reversed[c] = static_cast<uint8_t>(255 - c);

  const Header binary = MakeHeader("NAME", KEY_UNIQUE | KEY_CHARACTER);
  const Header binary_dup = MakeHeader("NAME", KEY_CHARACTER);
  const Header folded =
      MakeHeader("NAME", KEY_UNIQUE | KEY_CHARACTER, fold.data());
  const Header folded_dup = MakeHeader("NAME", KEY_CHARACTER, fold.data());
  const Header backwards =
      MakeHeader("NAME", KEY_UNIQUE | KEY_CHARACTER, reversed.data());
  const Header short_signed = MakeHeader("CODE", KEY_SHORT_INT | KEY_SIGNED);
  const Header short_unsigned = MakeHeader("CODE", KEY_UNIQUE | KEY_SHORT_INT);
  const Header long_signed =
      MakeHeader("CODE", KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED);
  const Header long_unsigned = MakeHeader("CODE", KEY_LONG_INT);
  const Header long_signed_dup = MakeHeader("CODE", KEY_LONG_INT | KEY_SIGNED);
  // KEY_UNIQUE alone keeps the flags nonzero, which the layout check requires, but names no key
  // type, so the comparison never looks at the bytes.
  const Header none = MakeHeader("NAME", KEY_UNIQUE);
  // Both type bits: KEY_CHARACTER decides the comparison.
  const Header char_and_long =
      MakeHeader("CODE", KEY_UNIQUE | KEY_CHARACTER | KEY_LONG_INT);

  // Makes an 8-byte NAME body, so s may hold at most 8 characters. 0xFFFF stands for no enumerator
  // and cannot be passed as one; the highest usable value is 0xFFFE, written 0xFFFF - 1 in the
  // cases.
  auto text = [](const char* s, uint16_t enumerator = 0xFFFF) {
    Bytes b(8, ' ');
    std::memcpy(b.data(), s, std::strlen(s));
    if (enumerator != 0xFFFF) {
      b.push_back(static_cast<uint8_t>(enumerator >> 8));
      b.push_back(static_cast<uint8_t>(enumerator));
    }
    return b;
  };
  // Makes an integer key. The number goes low byte first but the enumerator high byte first, as
  // the comparison reads them. Here -1 means no enumerator, so 0 can be given as a real one.
  auto le = [](uint32_t v, int bytes, int enumerator = -1) {
    Bytes b;
    for (int i = 0; i < bytes; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    if (enumerator >= 0) {
      b.push_back(static_cast<uint8_t>(enumerator >> 8));
      b.push_back(static_cast<uint8_t>(enumerator));
    }
    return b;
  };

  // Several pairs are chosen so that a plain byte comparison would give the opposite answer.
  // 0x0100 is stored as 00 01 and 0x00FF as FF 00, yet the first is the larger number. The last
  // case is the reverse: 00 00 00 01 sorts before 02 00 00 00 because the character flag makes the
  // bytes decide, not the numbers.
  struct Case {
    const char* what;
    // A reference, so the headers above must outlive the table.
    const Header& header;
    Bytes a, b;
    int order;
  } cases[] = {
      {"binary: B before a", binary, text("B"), text("a"), -1},
      {"binary: equal", binary, text("abc"), text("abc"), 0},
      {"binary: unsigned bytes", binary, text("\x80"), text("\x7F"), 1},
      {"binary: enumerator in byte order", binary_dup, text("a", 0x0100),
       text("a", 0x00FF), 1},
      {"binary: body before enumerator", binary_dup, text("a", 9), text("b", 0),
       -1},
      {"collated: abc equals ABC", folded, text("abc"), text("ABC"), 0},
      {"collated: a before B", folded, text("a"), text("B"), -1},
      {"collated: equal bodies, enumerators", folded_dup, text("abc", 1),
       text("ABC", 0), 1},
      {"collated: 0x0100 after 0x00FF", folded_dup, text("x", 0x0100),
       text("X", 0x00FF), 1},
      {"collated: body decides first", folded_dup, text("a", 0xFFFF - 1),
       text("b", 0), -1},
      {"collated: weights, not bytes", backwards, text("a"), text("b"), 1},
      {"collated: weights unsigned", backwards, text("\xFF"), text("\x01"), -1},
      {"short signed: -1 before 0", short_signed, le(0xFFFF, 2, 0), le(0, 2, 0),
       -1},
      {"short signed: enumerators", short_signed, le(5, 2, 2), le(5, 2, 1), 1},
      {"short signed: -32768 first", short_signed, le(0x8000, 2, 0),
       le(0xFFFF, 2, 0), -1},
      {"short unsigned: 0xFFFF last", short_unsigned, le(0xFFFF, 2),
       le(0x7FFF, 2), 1},
      {"short: low byte first", short_unsigned, le(0x0100, 2), le(0x00FF, 2),
       1},
      {"long signed: -1 before 0", long_signed, le(0xFFFFFFFF, 4), le(0, 4),
       -1},
      {"long signed: high word decides", long_signed, le(0x00010000, 4),
       le(0x0000FFFF, 4), 1},
      {"long signed: low word unsigned", long_signed, le(0x00008000, 4),
       le(0x00007FFF, 4), 1},
      {"long signed: min first", long_signed, le(0x80000000, 4),
       le(0xFFFFFFFF, 4), -1},
      {"long unsigned: -1 last", long_unsigned, le(0xFFFFFFFF, 4, 0),
       le(7, 4, 0), 1},
      {"long unsigned: enumerators", long_unsigned, le(7, 4, 0x0100),
       le(7, 4, 0x00FF), 1},
      {"long signed non-unique", long_signed_dup, le(0xFFFFFFFB, 4, 9),
       le(0, 4, 0), -1},
      {"no type bit: all equal", none, text("a"), text("z"), 0},
      {"character wins over long", char_and_long, le(0x01000000, 4),
       le(0x00000002, 4), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Order(c.header, c.a, c.b), c.order);
  }
}

// Joins the two halves: text converted by BuildKey must sort as its number under CompareKeys. The
// smallest value is written as a subtraction because 2147483648 alone is outside the range of int.
TEST(CompareKeysTest, AgreesWithNumericOrderOverBuiltKeys) {
  // Keys built from numeric text sort as their numbers, signed and unsigned.
  const int32_t values[] = {-2147483647 - 1, -70000,    -40, -1, 0, 1, 7, 40,
                            65535,           2147483647};
  // WIDE is needed for the longest text, -2147483648, which has 11 characters and would be cut in
  // NUM.
  const Header signed_long = MakeHeader("WIDE", KEY_LONG_INT | KEY_SIGNED);
  const Header unsigned_long = MakeHeader("WIDE", KEY_LONG_INT);
  for (int32_t x : values) {
    for (int32_t y : values) {
      // One pair of keys serves both headers: KEY_SIGNED changes the order, not the bytes that
      // BuildKey writes. The key of -1 is FF FF FF FF either way, just below 0 when signed and
      // above the other values when unsigned.
      Bytes a = Build(signed_long, {.wide = std::to_string(x)});
      Bytes b = Build(signed_long, {.wide = std::to_string(y)});
      EXPECT_EQ(Order(signed_long, a, b), (x > y) - (x < y)) << x << " " << y;
      // Conversion to unsigned is modulo 2^32, the same wrap that the numeric conversion applies
      // to negative text.
      uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
      EXPECT_EQ(Order(unsigned_long, a, b), (ux > uy) - (ux < uy))
          << x << " " << y;
    }
  }
}

// In a signed index, all 0xFF bytes would read as -1, so the integer's top byte has to be 0x7F:
// byte 3 of a long, byte 1 of a short. The enumerator after a short stays FF FF.
TEST(LargestKeyTest, ExceedsEveryKeyOfItsKind) {
  struct Case {
    const char* expression;
    uint16_t flags;
    Bytes largest;
    // The nearest smaller key. The byte that drops by one is the first for a unique integer,
    // stored low byte first, but the last for a character key or an enumerator.
    Bytes just_below;
  } cases[] = {
      {"CODE",
       KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED,
       {0xFF, 0xFF, 0xFF, 0x7F},
       {0xFE, 0xFF, 0xFF, 0x7F}},
      {"CODE",
       KEY_SHORT_INT | KEY_SIGNED,
       {0xFF, 0x7F, 0xFF, 0xFF},
       {0xFF, 0x7F, 0xFF, 0xFE}},
      {"CODE",
       KEY_UNIQUE | KEY_LONG_INT,
       {0xFF, 0xFF, 0xFF, 0xFF},
       {0xFE, 0xFF, 0xFF, 0xFF}},
      // KEY_SIGNED does nothing to a character key.
      {"CODE",
       KEY_UNIQUE | KEY_CHARACTER | KEY_SIGNED,
       {0xFF, 0xFF, 0xFF, 0xFF},
       {0xFF, 0xFF, 0xFF, 0xFE}},
  };
  for (const Case& c : cases) {
    // The expression is the same in each case, so the flags identify the one that failed.
    SCOPED_TRACE(c.flags);
    const Header h = MakeHeader(c.expression, c.flags);
    std::array<uint8_t, 80> buffer;
    buffer.fill(0xA5);
    LargestKey(h.data(), buffer.data());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.largest.size()),
              c.largest);
    // The byte right after the key must be untouched.
    EXPECT_EQ(buffer[c.largest.size()], 0xA5);
    // Checks the bytes against the real comparison, so the largest key and the order cannot drift
    // apart unnoticed.
    EXPECT_EQ(Order(h, c.just_below, c.largest), -1);
  }
}

// Each case changes one header byte of an accepted definition. A part entry takes 4 bytes: type,
// length and a 2-byte offset, so kPartsOffset + 6 is the low byte of the second part's offset.
// With 30 bytes after the tag, NUM's 6 bytes fit at offset 24 but not at 25.
TEST(CheckKeyDefinitionTest, RefusesWhatWouldReadOrWriteOutOfBounds) {
  const Header good = MakeHeader("NAME + NUM", KEY_CHARACTER);  // L = 16
  // For numeric text the bytes read are the integer width, not the part's length of 4. NUM starts
  // at 12, so a width of 18 ends exactly at 30 and 19 goes past it.
  const Header integer = MakeHeader("NUM", KEY_UNIQUE | KEY_LONG_INT);
  struct Case {
    const char* what;
    const Header& base;
    uint32_t offset;
    uint8_t value;
    Status status;
  } cases[] = {
      {"key length 0", good, ix::kKeyLengthOffset, 0, ERR_KEY_EXPRESSION},
      {"key length 65", good, ix::kKeyLengthOffset, 65, ERR_KEY_TOO_LONG},
      {"key length not the parts' sum", good, ix::kKeyLengthOffset, 15,
       ERR_KEY_EXPRESSION},
      {"more keys per node than fit", good, ix::kKeysPerNodeOffset, 25,
       ERR_KEY_EXPRESSION},
      {"one key per node", good, ix::kKeysPerNodeOffset, 1, ERR_KEY_EXPRESSION},
      {"fewer keys per node", good, ix::kKeysPerNodeOffset, 2,
       ERR_KEY_EXPRESSION},
      {"no part", good, ix::kPartCountOffset, 0, ERR_KEY_EXPRESSION},
      {"17 parts", good, ix::kPartCountOffset, 17, ERR_KEY_EXPRESSION},
      {"part past the record", good, ix::kPartsOffset + 6, 25,
       ERR_KEY_EXPRESSION},
      {"part at the record's end", good, ix::kPartsOffset + 6, 24, kOk},
      {"part longer than the key", good, ix::kPartsOffset + 1, 9,
       ERR_KEY_EXPRESSION},
      {"numeric width past the record", integer, ix::kIntegerWidthOffset, 19,
       ERR_KEY_EXPRESSION},
      {"numeric width to the record's end", integer, ix::kIntegerWidthOffset,
       18, kOk},
      {"unknown flag bits", good, ix::kKeyFlagsOffset, 0x06,
       ERR_KEY_EXPRESSION},
      {"key flags 0", good, ix::kKeyFlagsOffset, 0, ERR_KEY_EXPRESSION},
      {"collate size without KEY_COLLATED", good, ix::kCollateSizeOffset, 7,
       ERR_KEY_EXPRESSION},
      {"integer flags over character parts", good, ix::kKeyFlagsOffset,
       KEY_LONG_INT, ERR_KEY_EXPRESSION},
      {"signature: harmless", good, ix::kSignatureOffset, 0, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, since the cases share their base header and each must start from the unchanged one.
    Header h = c.base;
    h[c.offset] = c.value;
    EXPECT_EQ(CheckKeyDefinition(h.data(), kRecordLength), c.status);
  }
  // The record must hold every part: NUM ends at byte 19 of the record.
  EXPECT_EQ(CheckKeyDefinition(good.data(), 19), kOk);
  // A length of 18 leaves 17 bytes after the tag, one short of NUM's end at 12 + 6 = 18.
  EXPECT_EQ(CheckKeyDefinition(good.data(), 18), ERR_KEY_EXPRESSION);

  // Flags that make the comparison read more than the parts produce.
  Header narrow = MakeHeader("SUBSTR(NAME,1,1)", KEY_UNIQUE | KEY_CHARACTER);
  // The part still yields 1 byte and the key length is still 1, so the lengths agree; what refuses
  // it is the rule that a short integer key is one part of 2 bytes. Without that rule the
  // comparison would read a byte past the key.
  ix::Put16(narrow.data() + ix::kKeyFlagsOffset, KEY_UNIQUE | KEY_SHORT_INT);
  EXPECT_EQ(CheckKeyDefinition(narrow.data(), kRecordLength),
            ERR_KEY_EXPRESSION);
  // Clearing KEY_UNIQUE leaves no room for the enumerator.
  Header unique = MakeHeader("NAME", KEY_UNIQUE | KEY_CHARACTER);
  ix::Put16(unique.data() + ix::kKeyFlagsOffset, KEY_CHARACTER | KEY_COLLATED);
  EXPECT_EQ(CheckKeyDefinition(unique.data(), kRecordLength),
            ERR_KEY_EXPRESSION);
}

}  // namespace
}  // namespace engine
