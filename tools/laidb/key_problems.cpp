// key_problems.cpp - a reader of key expressions that names faults.
#include "tools/laidb/key_problems.h"

#include <cctype>

#include "tools/laidb/engine_client.h"

namespace laidb {
namespace {

// Parses a key expression by recursive descent and returns the first fault as text, an empty
// string meaning none. Expression, Term, Primary and Substring each consume text from the shared
// position at_, and Part adds up the parts and bytes of the key as they are met. The tallies are
// not reset, so a Reader serves for one Read, which is how KeyProblem uses it.
class Reader {
 public:
  Reader(const std::string& text, uint16_t flags,
         const std::vector<FieldDescriptor>& fields)
      : text_(text),
        fields_(fields),
        integer_((flags & (KEY_SHORT_INT | KEY_LONG_INT)) != 0),
        integer_width_(flags & KEY_SHORT_INT ? 2 : 4) {
    // Keywords and field names are matched in upper case, so faults quote the expression in upper
    // case too.
    for (char& c : text_)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  // The first fault, or empty; *length gets the key's length.
  std::string Read(unsigned* length) {
    Skip();
    if (at_ == text_.size()) return "the expression is empty";
    std::string problem = Expression();
    Skip();
    // Parsing stops where no + follows: "NAME NUM" leaves NUM over, which is reported here.
    if (problem.empty() && at_ < text_.size())
      problem = "'" + text_.substr(at_) + "' after a whole expression";
    *length = length_;
    return problem;
  }

 private:
  void Skip() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  // Consumes c only when it is there; blanks before it are skipped either way.
  bool Next(char c) {
    Skip();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  std::string Name() {
    Skip();
    const size_t start = at_;
    while (at_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
            text_[at_] == '_'))
      ++at_;
    return text_.substr(start, at_ - start);
  }
  bool Number(unsigned* n) {
    Skip();
    const size_t start = at_;
    *n = 0;
    while (at_ < text_.size() &&
           std::isdigit(static_cast<unsigned char>(text_[at_])))
      *n = *n * 10 + static_cast<unsigned>(text_[at_++] - '0');
    // Zero is refused like a missing number, since START and LENGTH count from 1.
    return at_ > start && *n > 0;
  }
  std::string Field(const std::string& name, const FieldDescriptor** field) {
    if (name.size() > 10)
      return "'" + name + "' is longer than a field name (10 characters)";
    // The names passed over are collected during the search, so the message for an unknown field
    // can list them all.
    std::string names;
    for (const FieldDescriptor& f : fields_) {
      if (FieldName(f) == name) return *field = &f, "";
      names += (names.empty() ? "" : ", ") + FieldName(f);
    }
    return "no field named '" + name + "' (the fields: " + names + ")";
  }
  // Every field or SUBSTR of the key is counted here. An integer key takes 2 or 4 bytes whatever
  // the field's length: a 6-byte NUM with KEY_SHORT_INT adds 2.
  std::string Part(unsigned bytes) {
    if (integer_ && parts_ > 0)
      return "an integer key is made of one field, with no + or SUBSTR";
    if (++parts_ > 16) return "more than 16 parts";
    length_ += integer_ ? integer_width_ : bytes;
    return "";
  }

  std::string Expression() {
    std::string problem = Term();
    while (problem.empty() && Next('+')) problem = Term();
    return problem;
  }
  // A name other than UPPER is given back by resetting at_, for Primary to read again. After
  // UPPER, the parentheses of UPPER(NAME) are simply a bracketed expression.
  std::string Term() {
    const size_t start = at_;
    if (Name() != "UPPER") at_ = start;
    return Primary();
  }
  std::string Primary() {
    if (Next('(')) {
      std::string problem = Expression();
      if (problem.empty() && !Next(')')) problem = "a ( without its )";
      return problem;
    }
    const std::string name = Name();
    if (name.empty()) {
      Skip();
      return at_ < text_.size()
                 ? "'" + text_.substr(at_, 1) +
                       "' where a field, UPPER, SUBSTR or ( should be"
                 : "the expression ends where a field should be";
    }
    if (name == "UPPER") return "UPPER twice in a row";
    if (name == "SUBSTR") return Substring();
    const FieldDescriptor* field = nullptr;
    std::string problem = Field(name, &field);
    return problem.empty() ? Part(field->length) : problem;
  }
  std::string Substring() {
    if (integer_) return "an integer key cannot take SUBSTR";
    if (!Next('(')) return "SUBSTR is written SUBSTR(FIELD, START, LENGTH)";
    const std::string name = Name();
    const FieldDescriptor* field = nullptr;
    std::string problem = Field(name, &field);
    if (!problem.empty()) return problem;
    unsigned start = 0, count = 0;
    if (!Next(',') || !Number(&start) || !Next(',') || !Number(&count) ||
        !Next(')'))
      return "SUBSTR is written SUBSTR(FIELD, START, LENGTH), START and "
             "LENGTH from 1";
    // The last byte taken is START + LENGTH - 1: in a field of 30, SUBSTR(NAME,5,3) ends at byte
    // 7, while SUBSTR(NAME,29,3) would reach 31.
    if (start + count - 1 > field->length)
      return "SUBSTR(" + name + "," + std::to_string(start) + "," +
             std::to_string(count) + ") reaches byte " +
             std::to_string(start + count - 1) + " of a field of " +
             std::to_string(field->length);
    return Part(count);
  }

  std::string text_;
  // Held by reference, so the caller's field list must outlive the Reader.
  const std::vector<FieldDescriptor>& fields_;
  bool integer_;
  unsigned integer_width_;
  size_t at_ = 0;
  unsigned parts_ = 0;
  unsigned length_ = 0;
};

}  // namespace

std::string KeyProblem(const std::string& expression, uint16_t flags,
                       const std::vector<FieldDescriptor>& fields,
                       uint16_t status) {
  unsigned length = 0;
  const std::string problem = Reader(expression, flags, fields).Read(&length);
  // If this reader finds no fault in an expression the engine refused, the engine's general status
  // text is returned at the end instead.
  if (status == ERR_KEY_EXPRESSION && !problem.empty())
    return "the key expression is not valid: " + problem;
  if (status == ERR_KEY_TOO_LONG) {
    // The two numbering bytes count towards the limit of 64, so a 63-byte key fits a unique index
    // but comes to 65 in a non-unique one.
    const bool unique = (flags & KEY_UNIQUE) != 0;
    return "the key is " + std::to_string(length) + " bytes" +
           (unique ? "" : " (and 2 to tell equal keys apart)") +
           ": at most 64 bytes in all";
  }
  return StatusText(status);
}

}  // namespace laidb
