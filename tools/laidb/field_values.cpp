// field_values.cpp - the conversions of field_values.h, one pair per kind.
#include "tools/laidb/field_values.h"

#include <cstring>

namespace laidb {
namespace {

// Converts a field's stored bytes to UTF-8 text and back. KindOf sorts a descriptor into one of
// six kinds, and FieldText and FieldBytes both switch on it, so a value is written under the same
// rule it is read by. Trim, TooLong and NumberText check and shape the text before it is copied
// into the field. No state is kept between calls, and a refusal goes back to the caller as words
// in *problem.
enum class Kind { kText, kNumber, kDate, kLogical, kInteger, kRaw };

Kind KindOf(const FieldDescriptor& field) {
  switch (field.type) {
    case 'C':
    case 'M':
      return Kind::kText;
    case 'N':
    case 'F':
      return Kind::kNumber;
    case 'D':
      return Kind::kDate;
    case 'L':
      return Kind::kLogical;
    // The length decides as well as the letter: only 2 and 4 bytes match an integer type that
    // FieldText and FieldBytes handle, so a B of 8 bytes is shown in hexadecimal.
    case 'B':
      if (field.length == 2 || field.length == 4) return Kind::kInteger;
      return Kind::kRaw;
    default:
      return Kind::kRaw;
  }
}

std::string Trim(const std::string& s) {
  // Only the blank counts as padding; a tab stays and makes a number or date fail later.
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Counts bytes, so text is measured after its conversion to the code page. A size equal to the
// field's length still fits.
bool TooLong(const FieldDescriptor& field, size_t size, std::string* problem) {
  if (size <= field.length) return false;
  *problem = std::to_string(size) + " bytes for a field of " +
             std::to_string(field.length);
  return true;
}

// A decimal number with the field's decimals: sign, digits, point, digits.
bool NumberText(const FieldDescriptor& field, const std::string& text,
                std::string* out, std::string* problem) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t int_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  size_t int_digits = i - int_start, frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    const size_t frac_start = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    frac_digits = i - frac_start;
  }
  // A character left over ("1e3" stops at the e) or no digit at all ("-", ".") is refused; "5."
  // and ".5" both pass.
  if (i != text.size() || int_digits + frac_digits == 0) {
    *problem = "'" + text + "' is not a number";
    return false;
  }
  // Extra decimals are refused, not rounded, even when they are zeros: "1.50" fails in a field
  // with one decimal. This also keeps the subtraction below from wrapping.
  if (frac_digits > field.decimals) {
    *problem = "'" + text + "' has more than " +
               std::to_string(field.decimals) + " decimals";
    return false;
  }
  *out = text[0] == '+' ? text.substr(1) : text;
  if (field.decimals > 0) {
    // With two decimals "7" becomes "7." and then "7.00", while "7." already has its point and
    // only gains the zeros.
    if (frac_digits == 0 && out->find('.') == std::string::npos) *out += '.';
    out->append(field.decimals - frac_digits, '0');
  } else if (!out->empty() && out->back() == '.') {
    out->pop_back();
  }
  return true;
}

}  // namespace

std::string FieldText(const FieldDescriptor& field, const uint8_t* bytes,
                      const CodePage* page) {
  static const char kHex[] = "0123456789abcdef";
  const std::string raw(reinterpret_cast<const char*>(bytes), field.length);
  switch (KindOf(field)) {
    case Kind::kText: {
      // Only trailing blanks are padding here; leading ones belong to the text. A field of nothing
      // but blanks gives length 0.
      const size_t end = raw.find_last_not_of(' ');
      return ToUtf8(page, bytes, end == std::string::npos ? 0 : end + 1);
    }
    case Kind::kNumber:
    case Kind::kDate:
    case Kind::kLogical:
      return Trim(ToUtf8(page, bytes, field.length));
    case Kind::kInteger:
      if (field.length == 2) {
        int16_t v;
        // Copied, not cast, because a field can start at any offset in a record and need not be
        // aligned for an integer.
        std::memcpy(&v, bytes, 2);
        return std::to_string(v);
      } else {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return std::to_string(v);
      }
    case Kind::kRaw:
      break;
  }
  std::string hex;
  // Taking each char as uint8_t keeps bytes from 0x80 up from becoming negative indexes: 0xE9
  // gives 14 and 9, "e9".
  for (uint8_t b : raw) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

bool FieldBytes(const FieldDescriptor& field, const std::string& text,
                const CodePage* page, uint8_t* out, std::string* problem) {
  // The blanks serve as the tail of text, the left padding of a number and the whole of an empty
  // value. Since they are written first, out is changed even when the conversion then fails.
  std::memset(out, ' ', field.length);
  switch (KindOf(field)) {
    case Kind::kText: {
      std::string bytes;
      if (!FromUtf8(page, text, &bytes, problem)) return false;
      if (TooLong(field, bytes.size(), problem)) return false;
      std::memcpy(out, bytes.data(), bytes.size());
      return true;
    }
    case Kind::kNumber: {
      const std::string trimmed = Trim(text);
      if (trimmed.empty()) return true;
      std::string number;
      if (!NumberText(field, trimmed, &number, problem)) return false;
      if (TooLong(field, number.size(), problem)) return false;
      // Right-aligned: "12.50" in a field of 8 starts at out + 3, after three blanks.
      std::memcpy(out + field.length - number.size(), number.data(),
                  number.size());
      return true;
    }
    case Kind::kDate: {
      const std::string date = Trim(text);
      if (date.empty()) return true;
      bool digits = date.size() == 8;
      for (char c : date) digits = digits && c >= '0' && c <= '9';
      // The copy below always writes 8 bytes, so a shorter field must be refused here; in a longer
      // one the rest stays blank.
      if (!digits || field.length < 8) {
        *problem = "'" + text + "' is not a date of the form YYYYMMDD";
        return false;
      }
      std::memcpy(out, date.data(), 8);
      return true;
    }
    case Kind::kLogical: {
      const std::string value = Trim(text);
      if (value.empty()) return true;
      if (value.size() != 1 || std::strchr("TtFfYyNn?", value[0]) == nullptr) {
        *problem = "'" + text + "' is not one of T F Y N ?";
        return false;
      }
      // A field of length 0 has no byte to write to.
      if (field.length > 0) out[0] = static_cast<uint8_t>(value[0]);
      return true;
    }
    case Kind::kInteger: {
      const std::string value = Trim(text);
      char* end = nullptr;
      const long long v = std::strtoll(value.c_str(), &end, 10);
      const long long low = field.length == 2 ? INT16_MIN : INT32_MIN;
      const long long high = field.length == 2 ? INT16_MAX : INT32_MAX;
      // strtoll clamps an overflow to the ends of long long, which the range test then refuses.
      // Empty text is an error for this kind because blanks are no empty value here: two of them
      // would read back as 8224.
      if (value.empty() || *end != '\0' || v < low || v > high) {
        *problem = "'" + text + "' is not an integer of " +
                   std::to_string(field.length * 8) + " bits";
        return false;
      }
      // The range test has passed, so the cast that matches the field's length keeps the value;
      // the other one is not used.
      const int32_t wide = static_cast<int32_t>(v);
      const int16_t narrow = static_cast<int16_t>(v);
      std::memcpy(out,
                  field.length == 2 ? static_cast<const void*>(&narrow)
                                    : static_cast<const void*>(&wide),
                  field.length);
      return true;
    }
    case Kind::kRaw:
      break;
  }
  // Two digits for each byte, with no trimming or padding: a field of 3 bytes needs exactly 6
  // characters.
  if (text.size() != 2u * field.length) {
    *problem = "'" + text + "' is not " + std::to_string(field.length) +
               " bytes in hexadecimal";
    return false;
  }
  for (size_t i = 0; i < field.length; ++i) {
    const std::string pair = text.substr(2 * i, 2);
    char* end = nullptr;
    const unsigned long b = std::strtoul(pair.c_str(), &end, 16);
    // strtoul itself accepts a sign or a leading blank, so "+f" would pass as 15 without these
    // tests.
    if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') {
      *problem = "'" + text + "' is not hexadecimal";
      return false;
    }
    out[i] = static_cast<uint8_t>(b);
  }
  return true;
}

}  // namespace laidb
