// literal.cpp - reading and writing numbers and texts.
#include "host/literal.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

// The value of one hexadecimal digit in either case, or -1 for other characters, so a caller tests
// the sign before using it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects s[0] to be the opening quote and scans from 1. On success used counts both quotes, so
// "ab" in quotes gives 4 and whatever follows is left to the caller.
bool ReadText(std::string_view s, Literal* out, size_t* used,
              std::string* error) {
  std::string t;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      *out = Literal::Text(std::move(t));
      *used = i + 1;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      *error = "a control character inside a text";
      return false;
    }
    if (c != '\\') {
      t.push_back(c);
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as a missing closing
    // quote.
    if (++i == s.size()) break;
    switch (s[i]) {
      case '"':
        t.push_back('"');
        break;
      case '\\':
        t.push_back('\\');
        break;
      case 'n':
        t.push_back('\n');
        break;
      case 'r':
        t.push_back('\r');
        break;
      case 't':
        t.push_back('\t');
        break;
      case 'x': {
        // Both digits must lie inside s before either is read; l stays -1 when the first one
        // fails. \x41 gives 4 * 16 + 1 = 65.
        const int h = i + 2 < s.size() ? HexDigit(s[i + 1]) : -1;
        const int l = h >= 0 ? HexDigit(s[i + 2]) : -1;
        if (l < 0) {
          *error = "\\x must be followed by two hexadecimal digits";
          return false;
        }
        if (h == 0 && l == 0) {
          *error = "a text cannot hold a zero byte";
          return false;
        }
        t.push_back(static_cast<char>(h * 16 + l));
        // Stops on the second digit; the loop's own step moves past it.
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + s[i];
        return false;
    }
  }
  *error = "the text has no closing quote";
  return false;
}

}  // namespace

// The length of the name s starts with, or 0 when there is none. A name over 40 characters also
// gives 0 rather than being cut short.
size_t IdentifierLength(std::string_view s) {
  if (s.empty() ||
      !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) {
    return 0;
  }
  size_t n = 1;
  while (n < s.size() &&
         (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_')) {
    ++n;
  }
  return n <= 40 ? n : 0;
}

// Follows quotes and backslashes as ReadText does, so # or ' inside a text doesn't start a
// comment. With an unclosed quote the rest of the line is kept, and ReadText can then report it.
std::string_view WithoutComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\') {
      ++i;  // the escaped character, a quote among them
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '#' || c == '\'')) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Reads one value from the very start of s, without skipping blanks. Use out and used only when it
// returns true.
bool ReadLiteral(std::string_view s, Literal* out, size_t* used,
                 std::string* error) {
  if (s.empty()) {
    *error = "a value is missing";
    return false;
  }
  if (s[0] == '"') return ReadText(s, out, used, error);
  const size_t id = IdentifierLength(s);
  if (id != 0) {
    // The whole word is compared, so Trueish is no truth value and ends in the number error below.
    // True is stored as -1.
    const std::string word(s.substr(0, id));
    if (strcasecmp(word.c_str(), "true") == 0 ||
        strcasecmp(word.c_str(), "false") == 0) {
      *out = Literal::Number(word.size() == 4 ? -1 : 0);
      *used = id;
      return true;
    }
  }
  size_t i = 0;
  const bool hex =
      s.size() >= 2 && ((s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) ||
                        (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')));
  if (hex) {
    uint64_t v = 0;
    size_t digits = 0;
    for (i = 2; i < s.size() && HexDigit(s[i]) >= 0; ++i, ++digits) {
      v = v * 16 + static_cast<uint64_t>(HexDigit(s[i]));
    }
    // Leading zeros count as digits too. The value stays unsigned: &HFFFFFFFF is 4294967295, not
    // -1.
    if (digits == 0 || digits > 8) {
      *error = "a hexadecimal number needs 1 to 8 digits";
      return false;
    }
    *out = Literal::Number(static_cast<int64_t>(v));
  } else {
    const bool negative = s[0] == '-';
    i = negative ? 1 : 0;
    if (i == s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) {
      *error = "expected a number, True, False or a text in quotes";
      return false;
    }
    int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
         ++i) {
      v = v * 10 + (s[i] - '0');
      // Checked after each digit, so v can't overflow 64 bits. The accepted range is -2147483648
      // to 4294967295, signed and unsigned 32-bit together.
      if (v > (negative ? 2147483648LL : 4294967295LL)) {
        *error = "the number is too large";
        return false;
      }
    }
    *out = Literal::Number(negative ? -v : v);
  }
  // Refuses 12ab, while 12,5 gives 12 with used at 2.
  if (i < s.size() &&
      (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) {
    *error = "a number runs into letters";
    return false;
  }
  *used = i;
  return true;
}

// Looks only at the prefix and doesn't check that the value is valid. Quoted texts come out as
// kDecimal, which WriteLiteral ignores for them.
Spelling SpellingOf(std::string_view s) {
  auto starts = [&](const char* word) {
    const size_t n = std::strlen(word);
    return s.size() >= n && strncasecmp(s.data(), word, n) == 0;
  };
  if (starts("&H") || starts("0x")) return Spelling::kColor;
  if (starts("True") || starts("False")) return Spelling::kTruth;
  return Spelling::kDecimal;
}

std::string WriteLiteral(const Literal& v, Spelling spelling) {
  if (!v.is_text) {
    // Other numbers, such as 5, can't be spelled as a truth value and fall through to the forms
    // below.
    if (spelling == Spelling::kTruth && (v.number == -1 || v.number == 0))
      return v.number != 0 ? "True" : "False";
    // Numbers above 2147483647 are written in hexadecimal whatever the spelling. Negative ones
    // stay decimal even as colors, since their 64-bit form would have 16 digits and ReadLiteral
    // takes at most 8. A color of 255 becomes &H000000FF.
    if (v.number > 2147483647LL ||
        (spelling == Spelling::kColor && v.number >= 0)) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "&H%08llX",
                    static_cast<unsigned long long>(v.number));
      return buf;
    }
    return std::to_string(v.number);
  }
  std::string out = "\"";
  for (const char c : v.text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast keeps bytes from 0x80 up out of this branch where char is signed; they're
        // written unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X",
                        static_cast<unsigned char>(c));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace host
