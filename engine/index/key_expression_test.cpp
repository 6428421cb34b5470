// Key expressions compiled as the index format reads them: parts, widths,
// the limits on fields and parts, and reads kept within the text.
#include "engine/index/key_expression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/engine_files.h"

namespace engine {
namespace {

using testing_support::Field;

// A 'C' 10 at 0 and B 'N' 6 at 10, as in the worked examples, then fields
// that reach the naming quirks.
std::vector<FieldDescriptor> Fields() {
  // Order and widths here fix every expected offset, since a field starts where the widths before
  // it end: A at 0, B at 10, FIELD9 at 16, ABCDEFGHIJ at 20. Inserting or resizing a field shifts
  // the cases that name later ones. The second A has another type and width, so the cases for A
  // also show that the first descriptor of a name is the one taken.
  return {Field("A", 'C', 10),     Field("B", 'N', 6),
          Field("FIELD9", 'C', 4), Field("ABCDEFGHIJ", 'C', 3),
          Field("UPPER", 'C', 2),  Field("SUBSTR", 'C', 2),
          Field("Lc", 'C', 1),     Field("A", 'N', 7)};
}

struct Part {
  uint8_t type;
  uint8_t length;
  uint16_t offset;
};

// parts and length count only when compiles is true; a row that must fail leaves them empty and 0,
// and the test does not look at them.
struct Case {
  const char* text;
  uint16_t flags;
  bool compiles;
  std::vector<Part> parts;
  uint32_t length;
};

constexpr uint16_t kChar = KEY_UNIQUE | KEY_CHARACTER;
constexpr uint16_t kLong = KEY_UNIQUE | KEY_LONG_INT;
// The upper-case mark is added to the type byte of 'C' parts only: UPPER B is expected to give a
// plain 'N'.
constexpr uint8_t kUpperC = 'C' + 0x80;

// SUBSTR starts count from 1, so SUBSTR(B,2,3) lies at 10 + 2 - 1 = 11, and with the 10 bytes of A
// the key is 13 long. A piece must end within its field: SUBSTR(A,8,3) ends on byte 10 and
// compiles, SUBSTR(A,9,3) would need byte 11 and fails. A start of 65537 wraps to 1 in 16 bits. In
// "SUBSTR(A,1,3 ) + B" the unchecked character after the length is the blank, so the parenthesis
// ends the parse and B adds no part.
const Case kCases[] = {
    // The worked examples.
    {"A", kChar, true, {{'C', 10, 0}}, 10},
    {"UPPER(A) + SUBSTR(B,2,3)",
     kChar,
     true,
     {{kUpperC, 10, 0}, {'N', 3, 11}},
     13},
    {"SUBSTR(A,9,3)", kChar, false, {}, 0},
    {"B", kLong, true, {{'N', 4, 10}}, 4},
    {"A + B", kLong, false, {}, 0},
    {"SUBSTR(B,1,2)", kLong, false, {}, 0},
    // Integer keys: KEY_SHORT_INT wins; any field type takes the integer's
    // length.
    {"B", KEY_SHORT_INT | KEY_LONG_INT, true, {{'N', 2, 10}}, 2},
    {"A", kLong, true, {{'C', 4, 0}}, 4},
    // Names.
    {"", kChar, false, {}, 0},
    {"   ", kChar, false, {}, 0},
    {"ABCDEFGHIJ", kChar, true, {{'C', 3, 20}}, 3},
    {"ABCDEFGHIJK", kChar, false, {}, 0},
    {"FIELD9", kChar, true, {{'C', 4, 16}}, 4},
    {"NOSUCH", kChar, false, {}, 0},
    {"LC", kChar, false, {}, 0},
    {"UPPER", kChar, false, {}, 0},
    {"SUBSTR(UPPER,1,1)", kChar, false, {}, 0},
    {"SUBSTR(SUBSTR,1,1)", kChar, false, {}, 0},
    {"A + A", kChar, true, {{'C', 10, 0}, {'C', 10, 0}}, 20},
    // The parse stops at the first token that cannot continue it, but that
    // token is still scanned and looked up.
    {"A + B )", kChar, true, {{'C', 10, 0}, {'N', 6, 10}}, 16},
    {"A B", kChar, true, {{'C', 10, 0}}, 10},
    {"A NOSUCH", kChar, false, {}, 0},
    {"A + ", kChar, false, {}, 0},
    {"+A", kChar, false, {}, 0},
    {"A+*", kChar, false, {}, 0},
    {"(A + B)", kChar, true, {{'C', 10, 0}, {'N', 6, 10}}, 16},
    {"(A", kChar, false, {}, 0},
    {"()", kChar, false, {}, 0},
    // UPPER.
    {"UPPER A", kChar, true, {{kUpperC, 10, 0}}, 10},
    {"UPPER(UPPER(A))", kChar, true, {{kUpperC, 10, 0}}, 10},
    {"UPPER UPPER A", kChar, false, {}, 0},
    {"UPPER + A", kChar, false, {}, 0},
    {"UPPER B", kChar, true, {{'N', 6, 10}}, 6},
    {"UPPER(A) + A", kChar, true, {{kUpperC, 10, 0}, {'C', 10, 0}}, 20},
    {"UPPER(A + SUBSTR(A,2,2))",
     kChar,
     true,
     {{kUpperC, 10, 0}, {kUpperC, 2, 1}},
     12},
    {"UPPER SUBSTR(A,1,2)", kChar, true, {{kUpperC, 2, 0}}, 2},
    // SUBSTR, read character by character.
    {"SUBSTR(A,8,3)", kChar, true, {{'C', 3, 7}}, 3},
    {"SUBSTR(A,1,10)", kChar, true, {{'C', 10, 0}}, 10},
    {"SUBSTR(A,1,11)", kChar, false, {}, 0},
    {"SUBSTR[A,1,3]", kChar, true, {{'C', 3, 0}}, 3},
    {"SUBSTR(A   ,1,3)", kChar, true, {{'C', 3, 0}}, 3},
    {"SUBSTR(A    ,1,3)", kChar, false, {}, 0},
    {"SUBSTR(A, 2, 3)", kChar, true, {{'C', 3, 1}}, 3},
    {"SUBSTR(A,1,3 ) + B", kChar, true, {{'C', 3, 0}}, 3},
    {"SUBSTR(A,1,3) + B", kChar, true, {{'C', 3, 0}, {'N', 6, 10}}, 9},
    {"SUBSTR (A,1,3)", kChar, false, {}, 0},
    {"SUBSTR(A,0,3)", kChar, false, {}, 0},
    {"SUBSTR(A,,3)", kChar, false, {}, 0},
    {"SUBSTR(A,1,0)", kChar, false, {}, 0},
    {"SUBSTR(A,1,)", kChar, false, {}, 0},
    {"SUBSTR(A,65537,1)", kChar, true, {{'C', 1, 0}}, 1},  // 16-bit start
    {"SUBSTR(NOSUCH,1,1)", kChar, false, {}, 0},
    {"SUBSTR(A,1,3", kChar, true, {{'C', 3, 0}}, 3},
    {"SUBSTR", kChar, false, {}, 0},
    {"SUBSTR(", kChar, false, {}, 0},
    {"SUBSTR(B,1,2)", kChar, true, {{'N', 2, 10}}, 2},
};

TEST(KeyExpressionTest, CompilesAsTheFormatReadsIt) {
  const std::vector<FieldDescriptor> fields = Fields();
  for (const Case& c : kCases) {
    // All rows share the assertions below, so a failure needs the expression text to tell which
    // row it came from.
    SCOPED_TRACE(std::string("expression \"") + c.text + "\"");
    CompiledKey out;
    Status status =
        CompileKeyExpression(c.text, c.flags, fields.data(),
                             static_cast<uint16_t>(fields.size()), &out);
    // After a failure the contents of out are not to be used, so only the status is compared.
    if (!c.compiles) {
      EXPECT_EQ(status, ERR_KEY_EXPRESSION);
      continue;
    }
    ASSERT_EQ(status, kOk);
    EXPECT_EQ(out.length, c.length);
    // The counts must agree before the loop, which indexes the compiled parts by the size of the
    // expected list. A mismatch ends the whole test, leaving the later rows unrun.
    ASSERT_EQ(out.part_count, c.parts.size());
    for (size_t i = 0; i < c.parts.size(); ++i) {
      // A stored part is four bytes: type, length, then the 16-bit record offset.
      const uint8_t* p = out.parts + i * ix::kPartSize;
      EXPECT_EQ(p[0], c.parts[i].type) << "part " << i;
      EXPECT_EQ(p[1], c.parts[i].length) << "part " << i;
      EXPECT_EQ(ix::Get16(p + 2), c.parts[i].offset) << "part " << i;
    }
  }
}

TEST(KeyExpressionTest, IntegerKeyKeepsTheFieldWidthAfterItsPart) {
  const std::vector<FieldDescriptor> fields = Fields();
  CompiledKey out;
  ASSERT_EQ(CompileKeyExpression("B", kLong, fields.data(), 8, &out), kOk);
  // The single part fills bytes 0 to 3 with the integer's length, 4, so byte 4 is the only place
  // that still tells B is 6 wide.
  EXPECT_EQ(out.parts[4], 6);
  // out starts uninitialized, so zeros here can only come from the compiler clearing the unused
  // slots.
  for (uint32_t i = 5; i < sizeof out.parts; ++i)
    EXPECT_EQ(out.parts[i], 0) << i;

  // A character key gets no width byte: its two parts take bytes 0 to 7, and zeros must follow
  // directly.
  ASSERT_EQ(CompileKeyExpression("A + B", kChar, fields.data(), 8, &out), kOk);
  for (uint32_t i = 8; i < sizeof out.parts; ++i)
    EXPECT_EQ(out.parts[i], 0) << i;
}

// 17 one-byte fields F01 .. F17.
std::vector<FieldDescriptor> ManyFields() {
  std::vector<FieldDescriptor> fields;
  for (int i = 1; i <= 17; ++i) {
    // Two digits with a leading zero, so 7 gives F07. Concatenation has to spell the names the
    // same way, or the lookup would fail.
    char name[4] = {'F', static_cast<char>('0' + i / 10),
                    static_cast<char>('0' + i % 10), 0};
    fields.push_back(Field(name, 'C', 1));
  }
  return fields;
}

std::string Concatenation(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    // The plus goes only between terms, because an expression that begins with one does not
    // compile. From 1 to 3 the result is F01+F02+F03.
    if (!text.empty()) text += "+";
    text += "F" + std::to_string(i / 10) + std::to_string(i % 10);
  }
  return text;
}

// The symbol table's 18 rows less the two keywords leave 16 for fields, and the part slots are 16
// as well. The texts here stay well below the length limit (16 joined names take 63 characters),
// so a refusal comes from one of these two limits.
TEST(KeyExpressionTest, SixteenDistinctFieldsAndSixteenPartsAtMost) {
  const std::vector<FieldDescriptor> fields = ManyFields();
  auto compile = [&](const std::string& text, CompiledKey* out) {
    return CompileKeyExpression(text.c_str(), kChar, fields.data(), 17, out);
  };
  CompiledKey out;
  ASSERT_EQ(compile(Concatenation(1, 16), &out), kOk);
  EXPECT_EQ(out.part_count, 16);
  EXPECT_EQ(out.length, 16u);
  // The last part is F16, which lies at offset 15 because each field is one byte wide.
  EXPECT_EQ(ix::Get16(out.parts + 15 * 4 + 2), 15);
  // This text exceeds both limits at once; the checks after it take them one at a time.
  EXPECT_EQ(compile(Concatenation(1, 17), &out), ERR_KEY_EXPRESSION);
  // A 17th distinct name fails even where no part would be made of it; a
  // name already in the table does not.
  EXPECT_EQ(compile(Concatenation(1, 16) + " F17", &out), ERR_KEY_EXPRESSION);
  EXPECT_EQ(compile(Concatenation(1, 16) + " F01", &out), kOk);
  // Parts, not names, bound the repetition of one field.
  std::string same = "F01";
  // One name plus 15 repeats makes 16 parts while using a single row of the symbol table.
  for (int i = 1; i < 16; ++i) same += "+F01";
  EXPECT_EQ(compile(same, &out), kOk);
  EXPECT_EQ(compile(same + "+F01", &out), ERR_KEY_EXPRESSION);
  // F02 is only the second distinct name, so the table has room and the part count alone causes
  // the refusal.
  EXPECT_EQ(compile(same + "+SUBSTR(F02,1,1)", &out), ERR_KEY_EXPRESSION);
}

TEST(KeyExpressionTest, ReadsNoFurtherThanTheTextLimit) {
  // 135 characters without a terminator within them: the rest is not read.
  std::string text = "A";
  // A and the blanks fill the limit exactly, which puts the plus on the first character that must
  // not be read. Were it read, the unknown name after it would turn the result into an error.
  text += std::string(ix::kMaxExpression - 1, ' ');
  text += "+ NOSUCH";
  const std::vector<FieldDescriptor> fields = Fields();
  CompiledKey out;
  ASSERT_EQ(CompileKeyExpression(text.c_str(), kChar, fields.data(), 8, &out),
            kOk);
  EXPECT_EQ(out.part_count, 1);
  // A null text gives the same status as any expression that does not compile.
  EXPECT_EQ(CompileKeyExpression(nullptr, kChar, fields.data(), 8, &out),
            ERR_KEY_EXPRESSION);
}

}  // namespace
}  // namespace engine
