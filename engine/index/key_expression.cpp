// key_expression.cpp - recursive descent over the key expression, one token
// of look-ahead; see key_expression.h for the language and its quirks.
#include "engine/index/key_expression.h"

#include <cstring>

namespace engine {
namespace {

// A name of exactly this length fills the array with no NUL after it, so names are compared with
// memcmp over the full width.
constexpr uint32_t kNameLength = 10;
constexpr uint32_t kSymbolRows = 18;  // two keywords and 16 fields

enum class Token : uint8_t { kEnd, kSubstr, kUpper, kField, kChar };

// One row of the compiler's name table. Rows past the keywords are filled as field names first
// turn up in the expression, so a repeated field reuses its row.
struct Symbol {
  uint8_t name[kNameLength];  // NUL-padded
  Token kind;
  uint8_t type;     // field type letter
  uint8_t width;    // field width in bytes
  uint16_t offset;  // field offset after the tag byte
};

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsNameChar(uint8_t c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// Reads at most kMaxExpression characters, so the text need not end in a NUL within that range. A
// null pointer counts as empty text.
uint32_t TextLength(const char* text) {
  uint32_t n = 0;
  if (text != nullptr) {
    while (n < ix::kMaxExpression && text[n] != 0) ++n;
  }
  return n;
}

// Parses and emits in one pass: each field reference appends a part to the output as soon as it is
// recognised, so parts stand in text order. On entry to a grammar method token_ is the token to
// judge and pos_ is just behind it; on success each leaves the token after its construct in
// token_.
class Compiler {
 public:
  Compiler(const char* text, uint16_t key_flags, const FieldDescriptor* fields,
           uint16_t field_count, CompiledKey* out)
      : text_(reinterpret_cast<const uint8_t*>(text)),
        length_(TextLength(text)),
        integer_(key_flags & (KEY_SHORT_INT | KEY_LONG_INT)),
        integer_length_((key_flags & KEY_SHORT_INT) ? 2 : 4),
        fields_(fields),
        field_count_(field_count),
        out_(out) {
    // AppendPart counts up from these zeros. After a failed run the output may still hold the
    // parts appended before the error.
    std::memset(out_, 0, sizeof *out_);
    AddKeyword("SUBSTR", Token::kSubstr);
    AddKeyword("UPPER", Token::kUpper);
  }

  bool Run() {
    Scan();
    if (token_ == Token::kEnd) return false;
    return Expression(false);
  }

 private:
  // Positions past the end read as 0, so the scanner may step or look beyond the text without
  // further checks.
  uint8_t At(uint32_t pos) const { return pos < length_ ? text_[pos] : 0; }

  void AddKeyword(const char* name, Token kind) {
    Symbol& s = symbols_[symbol_count_++];
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.name, name, std::strlen(name));
    s.kind = kind;
  }

  // The field of the data file with this padded name, first in record order.
  bool FindField(const uint8_t* name, Symbol* symbol) const {
    uint32_t offset = 0;
    for (uint16_t i = 0; i < field_count_; ++i) {
      const FieldDescriptor& f = fields_[i];
      if (std::memcmp(f.name, name, kNameLength) == 0) {
        std::memcpy(symbol->name, name, kNameLength);
        symbol->kind = Token::kField;
        symbol->type = f.type;
        symbol->width = f.length;
        symbol->offset = static_cast<uint16_t>(offset);
        return true;
      }
      // Offsets are the sum of the preceding widths: after fields of 10 and 6 bytes, the third
      // starts at 16.
      offset += f.length;
    }
    return false;
  }

  // Scans one token into token_ (and field_ for a field). False on a name
  // that is too long or names nothing.
  bool Scan() {
    while (At(pos_) == ' ') ++pos_;
    uint8_t c = At(pos_);
    if (c == 0) {
      token_ = Token::kEnd;
      return true;
    }
    // Digits and underscores cannot begin a name, so they become single-character tokens like
    // punctuation.
    if (!IsLetter(c)) {
      token_ = Token::kChar;
      char_ = c;
      ++pos_;
      return true;
    }
    uint8_t name[kNameLength] = {};
    uint32_t n = 0;
    while (IsNameChar(At(pos_))) {
      // Reached only when an eleventh name character follows; a ten-character name passes.
      if (n == kNameLength) return Fail();
      name[n++] = At(pos_++);
    }
    // Known names are tried before the data file's fields, so a keyword wins over a field of the
    // same name. The comparison is case-sensitive.
    for (uint32_t row = symbol_count_; row-- > 0;) {
      if (std::memcmp(symbols_[row].name, name, kNameLength) == 0) {
        token_ = symbols_[row].kind;
        field_ = &symbols_[row];
        return true;
      }
    }
    if (symbol_count_ == kSymbolRows) return Fail();
    Symbol& row = symbols_[symbol_count_];
    // The row is counted only once it is filled, so a failed lookup leaves nothing for later
    // searches to match.
    if (!FindField(name, &row)) return Fail();
    ++symbol_count_;
    token_ = Token::kField;
    field_ = &row;
    return true;
  }

  bool Fail() {
    token_ = Token::kEnd;
    failed_ = true;
    return false;
  }

  bool IsChar(uint8_t c) const { return token_ == Token::kChar && char_ == c; }

  bool Expression(bool upper) {
    if (!Term(upper)) return false;
    while (IsChar('+')) {
      if (!Scan() || !Term(upper)) return false;
    }
    return !failed_;
  }

  // upper is passed by value, so UPPER reaches only its own term: UPPER(A)+B marks A alone, while
  // UPPER(A+B) marks both through the parentheses.
  bool Term(bool upper) {
    if (token_ == Token::kUpper) {
      if (!Scan()) return false;
      upper = true;  // the primary below cannot begin with UPPER again
    }
    return Primary(upper);
  }

  bool Primary(bool upper) {
    if (failed_) return false;
    if (IsChar('(')) {
      if (!Scan() || !Expression(upper)) return false;
      if (!IsChar(')')) return false;
      return Scan();
    }
    if (token_ == Token::kField) return FieldReference(upper);
    if (token_ == Token::kSubstr) return Substring(upper);
    return false;
  }

  // The caller must have checked that a part is free. Only type 'C' takes the upper-case mark,
  // turning 0x43 into 0xC3; other types keep their letter.
  void AppendPart(const Symbol& field, bool upper, uint8_t length,
                  uint16_t offset) {
    uint8_t* part = out_->parts + out_->part_count * ix::kPartSize;
    part[0] = static_cast<uint8_t>(
        field.type == 'C' && upper ? field.type + 0x80 : field.type);
    part[1] = length;
    ix::Put16(part + 2, offset);
    ++out_->part_count;
    out_->length += length;
  }

  bool FieldReference(bool upper) {
    // An integer key consists of one whole field, which also keeps the byte written after its part
    // from colliding with a second part.
    if (integer_ && out_->part_count > 0) return false;
    if (out_->part_count == ix::kMaxParts) return false;
    const Symbol& field = *field_;
    if (integer_) {
      AppendPart(field, upper, integer_length_, field.offset);
      out_->parts[ix::kPartSize] = field.width;  // the byte after the part
    } else {
      AppendPart(field, upper, field.width, field.offset);
    }
    return Scan();
  }

  // Spaces, then decimal digits as an unsigned 16-bit value; false when no
  // digit stands there or the value is 0.
  bool Number(uint16_t* value) {
    while (At(pos_) == ' ') ++pos_;
    if (!IsDigit(At(pos_))) return false;
    uint16_t v = 0;
    while (IsDigit(At(pos_)))
      v = static_cast<uint16_t>(v * 10 + (At(pos_++) - '0'));
    *value = v;
    return v != 0;
  }

  // Works on raw characters through pos_ instead of tokens, except for the field name. With NAME
  // at offset 10 and 20 bytes wide, SUBSTR(NAME,3,4) gives a part of length 4 at offset 12.
  bool Substring(bool upper) {
    if (integer_ || out_->part_count == ix::kMaxParts) return false;
    ++pos_;  // normally '(' or '['; not checked
    if (!Scan() || token_ != Token::kField) return false;
    const Symbol& field = *field_;
    uint32_t comma = 0;
    while (comma < 4 && At(pos_ + comma) != ',') ++comma;
    // The comma must be among the four characters after the field name; whatever precedes it is
    // skipped.
    if (comma == 4) return false;
    pos_ += comma + 1;
    uint16_t start = 0;
    uint16_t length = 0;
    if (!Number(&start)) return false;
    ++pos_;  // normally the second comma; not checked
    if (!Number(&length)) return false;
    // Both numbers are at least 1 here, so the subtraction cannot wrap, and a length that passes
    // is no larger than the one-byte field width, so the cast below loses nothing.
    if (uint32_t{start} + length - 1 > field.width) return false;
    AppendPart(field, upper, static_cast<uint8_t>(length),
               static_cast<uint16_t>(field.offset + start - 1));
    ++pos_;  // normally ')'; not checked
    return Scan();
  }

  const uint8_t* text_;
  uint32_t length_;
  bool integer_;
  uint8_t integer_length_;
  const FieldDescriptor* fields_;
  uint16_t field_count_;
  CompiledKey* out_;

  Symbol symbols_[kSymbolRows];
  uint32_t symbol_count_ = 0;
  uint32_t pos_ = 0;
  Token token_ = Token::kEnd;
  uint8_t char_ = 0;
  // Points into symbols_, whose rows never move, so a reference taken from it outlives later
  // scans.
  const Symbol* field_ = nullptr;
  bool failed_ = false;
};

}  // namespace

// Empty, blank or null text is refused with the same status as a syntax error or an unknown field.
Status CompileKeyExpression(const char* text, uint16_t key_flags,
                            const FieldDescriptor* fields, uint16_t field_count,
                            CompiledKey* out) {
  Compiler compiler(text, key_flags, fields, field_count, out);
  return compiler.Run() ? kOk : Status{ERR_KEY_EXPRESSION};
}

}  // namespace engine
