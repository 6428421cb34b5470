// literal.h - a value as forms and scripts write it: a number or a text,
// and the one lexer of values and lines both formats share.
//
// Written forms: decimal integers with an optional sign; &H or 0x followed
// by hexadecimal digits (at most 8, read as an unsigned 32-bit number, so
// &H80000005 is 2147483653); True (-1) and False (0), letter case ignored;
// a text between double quotes with the escapes \" \\ \n \r \t and \xHH.
// Numbers lie in -2^31 .. 2^32 - 1.
#ifndef HOST_LITERAL_H
#define HOST_LITERAL_H

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct Literal {
  bool is_text = false;
  int64_t number = 0;
  std::string text;

  static Literal Number(int64_t n) { return Literal{false, n, {}}; }
  static Literal Text(std::string t) { return Literal{true, 0, std::move(t)}; }
  bool operator==(const Literal&) const = default;
};

// Reads one value at the start of s. On success returns true, *used is the
// number of bytes it took. On failure *error says what is wrong.
[[nodiscard]] bool ReadLiteral(std::string_view s, Literal* out, size_t* used,
                               std::string* error);

// How a number is written: in decimal, as a colour (&H00BBGGRR, eight
// hexadecimal digits), or as True and False.
enum class Spelling { kDecimal, kColor, kTruth };

// The literal as ReadLiteral reads it back (texts quoted and escaped;
// numbers above 2^31 - 1 in hexadecimal; a colour from 0 in hexadecimal;
// -1 and 0 as True and False when spelled as truth values).
std::string WriteLiteral(const Literal& v,
                         Spelling spelling = Spelling::kDecimal);
// The spelling of the literal at the start of s (ReadLiteral's input).
Spelling SpellingOf(std::string_view s);

// An identifier: a letter or '_', then letters, digits or '_'; at most 40.
size_t IdentifierLength(std::string_view s);

// The longest line either format accepts, in bytes.
inline constexpr size_t kLineLimit = 4096;

// s without the blanks (spaces, tabs) in front and the blanks and carriage
// returns behind: a line of either format as its parser reads it.
std::string_view Trim(std::string_view s);

// The line up to its comment: a # or ' outside a quoted text and the rest
// of the line after it are a comment (a quote left open keeps the rest).
std::string_view WithoutComment(std::string_view line);

}  // namespace host

#endif  // HOST_LITERAL_H
