// field_values.cpp - the conversions of field_values.h, one pair per kind.
#include "tools/laidb/field_values.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "tools/laidb/engine_client.h"

namespace laidb {

// Converts a field between its bytes in a record and UTF-8 text. Both directions pick their rules
// through KindOf, so a type letter and length mean the same when read and when written. FieldText
// turns bytes into text and has no failure result; FieldBytes blanks the field first, checks the
// text and then stores it, with a message in *problem when it refuses. Those messages quote the
// text through Escaped, so control characters cannot break the line. No state is kept between
// calls, and the caller supplies field.length bytes for either direction.
std::string Escaped(const std::string& text) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative and pass
  // for a control character. Such bytes are copied unchanged, which keeps multi-byte UTF-8 whole.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      // Two digits are written even for small codes: 0x1B becomes \x1B and 0x01 becomes \x01.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// A value as a message quotes it.
std::string Quoted(const std::string& text) {
  return "'" + Escaped(text) + "'";
}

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
    case 'B':
      // Other lengths of B have no integer form here and are handled as hexadecimal.
      if (field.length == 2 || field.length == 4) return Kind::kInteger;
      return Kind::kRaw;
    default:
      return Kind::kRaw;
  }
}

// YYYYMMDD of a day that exists: years 1 to 9999, leap years counted.
bool IsCalendarDate(const std::string& date) {
  // The caller has already checked for exactly 8 digits, so these conversions cannot throw.
  const int year = std::stoi(date.substr(0, 4));
  const int month = std::stoi(date.substr(4, 2));
  const int day = std::stoi(date.substr(6, 2));
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  // 2024 and 2000 are leap years and 1900 is not, so 20240229 is accepted and 19000229 refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Removes blanks only; tabs and other white space stay and are left for the later checks to judge.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Takes the size in stored bytes, after conversion to the code page, not in characters of the
// UTF-8 text.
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
  // Characters left over after the scan, or no digit on either side of the point, refuse the text:
  // "1e5", "-" and "." fail, while ".5" and "5." pass.
  if (i != text.size() || int_digits + frac_digits == 0) {
    *problem = Quoted(text) + " is not a number";
    return false;
  }
  // Extra decimals are refused rather than rounded, even when they are zeros: "1.50" does not fit
  // a field of 1 decimal.
  if (frac_digits > field.decimals) {
    *problem = Quoted(text) + " has more than " +
               std::to_string(field.decimals) + " decimals";
    return false;
  }
  *out = text[0] == '+' ? text.substr(1) : text;
  if (field.decimals > 0) {
    // With 2 decimals, "12" gains the point and becomes "12.00", "+12.5" becomes "12.50", and "5."
    // already has its point and becomes "5.00".
    if (frac_digits == 0 && out->find('.') == std::string::npos) *out += '.';
    out->append(field.decimals - frac_digits, '0');
  } else if (!out->empty() && out->back() == '.') {
    // Without decimals a bare closing point is dropped, so "7." is stored as "7".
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
      // Leading blanks are part of a text value and stay. A field of blanks alone gives npos, and
      // so an empty string.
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
        // Copied rather than read through a cast pointer, since a field may start at an odd
        // address in the record. The bytes are taken in the host's order.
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
  // The loop variable is unsigned, so the shift gives an index of 0 to 15 even for bytes from 0x80
  // up.
  for (uint8_t b : raw) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

std::string FieldTitle(const FieldDescriptor& field, const CodePage* page) {
  const std::string name = FieldName(field);
  return ToUtf8(page, reinterpret_cast<const uint8_t*>(name.data()),
                name.size());
}

bool FieldBytes(const FieldDescriptor& field, const std::string& text,
                const CodePage* page, uint8_t* out, std::string* problem) {
  // Blanks are the padding for shorter values and the stored form of an empty text, number, date
  // or logical. This happens before the checks, so out is changed even when the call fails.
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
      // Right-aligned: "12.50" in a field of 8 starts at offset 3, after three blanks. TooLong has
      // ensured that the subtraction does not go below zero.
      std::memcpy(out + field.length - number.size(), number.data(),
                  number.size());
      return true;
    }
    case Kind::kDate: {
      const std::string date = Trim(text);
      if (date.empty()) return true;
      bool digits = date.size() == 8;
      for (char c : date) digits = digits && c >= '0' && c <= '9';
      // The field's length is tested too, because 8 bytes are copied below whatever the field
      // declares.
      if (!digits || field.length < 8) {
        *problem = Quoted(text) + " is not a date of the form YYYYMMDD";
        return false;
      }
      if (!IsCalendarDate(date)) {
        *problem = Quoted(text) + " is not a day of the calendar";
        return false;
      }
      std::memcpy(out, date.data(), 8);
      return true;
    }
    case Kind::kLogical: {
      const std::string value = Trim(text);
      if (value.empty()) return true;
      if (value.size() != 1 || std::strchr("TtFfYyNn?", value[0]) == nullptr) {
        *problem = Quoted(text) + " is not one of T F Y N ?";
        return false;
      }
      // The letter is stored as typed, without a change of case.
      if (field.length > 0) out[0] = static_cast<uint8_t>(value[0]);
      return true;
    }
    case Kind::kInteger: {
      const std::string value = Trim(text);
      char* end = nullptr;
      // A value beyond long long comes back as its nearest limit, which the range test then
      // refuses.
      const long long v = std::strtoll(value.c_str(), &end, 10);
      const long long low = field.length == 2 ? INT16_MIN : INT32_MIN;
      const long long high = field.length == 2 ? INT16_MAX : INT32_MAX;
      // The empty text needs its own test: strtoll would give 0 with end at the end of the string.
      // So a blank integer is refused, unlike a blank number.
      if (value.empty() || end != value.c_str() + value.size() || v < low ||
          v > high) {
        *problem = Quoted(text) + " is not an integer of " +
                   std::to_string(field.length * 8) + " bits";
        return false;
      }
      const int32_t wide = static_cast<int32_t>(v);
      const int16_t narrow = static_cast<int16_t>(v);
      // The variable of the field's own width is copied, so the bytes are right without picking a
      // half of the wider one.
      std::memcpy(out,
                  field.length == 2 ? static_cast<const void*>(&narrow)
                                    : static_cast<const void*>(&wide),
                  field.length);
      return true;
    }
    case Kind::kRaw:
      break;
  }
  // Hexadecimal text is not trimmed: a field of 3 bytes takes exactly 6 digits.
  if (text.size() != 2u * field.length) {
    *problem = Quoted(text) + " is not " + std::to_string(field.length) +
               " bytes in hexadecimal";
    return false;
  }
  for (size_t i = 0; i < field.length; ++i) {
    const std::string pair = text.substr(2 * i, 2);
    // Both characters are checked first because stoul would accept a sign or a blank, and would
    // throw on a pair without digits.
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
      *problem = Quoted(text) + " is not hexadecimal";
      return false;
    }
    out[i] = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
  }
  return true;
}

}  // namespace laidb
