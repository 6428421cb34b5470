// form_file.cpp - reading and writing form files, one line at a time, in a
// small state machine: libraries, then the form's block, then a control's
// block inside it, then nothing but comments.
#include "host/form_file.h"

#include <strings.h>

#include <cstring>

namespace host {
namespace {

enum class State { kLibraries, kForm, kControl, kDone };

bool IsWord(std::string_view s, const char* word) {
  const size_t n = std::strlen(word);
  return s.size() >= n && strncasecmp(s.data(), word, n) == 0 &&
         (s.size() == n || s[n] == ' ' || s[n] == '\t');
}

// Takes an identifier off the front of s (after blanks).
bool TakeName(std::string_view* s, std::string* name) {
  *s = Trim(*s);
  const size_t n = IdentifierLength(*s);
  if (n == 0) return false;
  name->assign(s->substr(0, n));
  s->remove_prefix(n);
  return true;
}

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

class Reader {
 public:
  explicit Reader(FormDocument* doc) : doc_(doc) {}

  bool Line(std::string_view raw, int number, std::string* error) {
    line_ = number;
    if (raw.size() > kLineLimit)
      return Fail("the line is longer than 4096 bytes", error);
    std::string_view s = Trim(WithoutComment(raw));
    if (s.empty()) return true;
    switch (state_) {
      case State::kLibraries:
        return LibraryOrForm(s, error);
      case State::kForm:
        return InForm(s, error);
      case State::kControl:
        return InControl(s, error);
      case State::kDone:
        return Fail("nothing may follow the form's End", error);
    }
    return false;
  }

  bool Finish(std::string* error) {
    if (state_ == State::kLibraries)
      return Fail("the file has no Begin Form", error);
    if (state_ != State::kDone)
      return Fail("the file ends before the End of its block", error);
    return true;
  }

 private:
  bool Fail(const std::string& what, std::string* error) {
    *error = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  bool LibraryOrForm(std::string_view s, std::string* error) {
    if (IsWord(s, "Library")) {
      s = Trim(s.substr(7));
      Literal v;
      size_t used = 0;
      std::string why;
      if (!ReadLiteral(s, &v, &used, &why) || !v.is_text || v.text.empty()) {
        return Fail("Library needs a file name in quotes", error);
      }
      if (!Trim(s.substr(used)).empty())
        return Fail("unexpected text after the library name", error);
      doc_->libraries.push_back(v.text);
      doc_->library_lines.push_back(line_);
      return true;
    }
    if (IsWord(s, "Begin")) {
      s.remove_prefix(5);
      std::string kind;
      if (!TakeName(&s, &kind) || !SameName(kind, "Form")) {
        return Fail("the first block must be Begin Form NAME", error);
      }
      if (!TakeName(&s, &doc_->name))
        return Fail("Begin Form needs the form's name", error);
      if (!Trim(s).empty())
        return Fail("unexpected text after the form's name", error);
      state_ = State::kForm;
      return true;
    }
    return Fail("expected Library or Begin Form", error);
  }

  bool InForm(std::string_view s, std::string* error) {
    if (IsWord(s, "Library"))
      return Fail("Library must come before Begin Form", error);
    if (IsWord(s, "End")) {
      if (!Trim(s.substr(3)).empty())
        return Fail("unexpected text after End", error);
      state_ = State::kDone;
      return true;
    }
    if (IsWord(s, "Begin")) {
      s.remove_prefix(5);
      FormControl c;
      c.line = line_;
      if (!TakeName(&s, &c.class_name))
        return Fail("Begin needs a control class", error);
      if (SameName(c.class_name, "Form"))
        return Fail("a form cannot hold another form", error);
      if (!TakeName(&s, &c.name))
        return Fail("Begin " + c.class_name + " needs the control's name",
                    error);
      if (!Trim(s).empty())
        return Fail("unexpected text after the control's name", error);
      if (SameName(c.name, doc_->name))
        return Fail("the control's name " + c.name + " is the form's name",
                    error);
      for (const FormControl& o : doc_->controls) {
        if (SameName(o.name, c.name)) {
          return Fail("a second control named " + c.name +
                          " (the first is on line " + std::to_string(o.line) +
                          ")",
                      error);
        }
      }
      doc_->controls.push_back(std::move(c));
      state_ = State::kControl;
      return true;
    }
    return Property(s, &doc_->properties, error);
  }

  bool InControl(std::string_view s, std::string* error) {
    if (IsWord(s, "Begin"))
      return Fail("a control cannot hold another control", error);
    if (IsWord(s, "End")) {
      if (!Trim(s.substr(3)).empty())
        return Fail("unexpected text after End", error);
      state_ = State::kForm;
      return true;
    }
    return Property(s, &doc_->controls.back().properties, error);
  }

  bool Property(std::string_view s, std::vector<SavedProperty>* into,
                std::string* error) {
    SavedProperty p;
    p.line = line_;
    if (!TakeName(&s, &p.name))
      return Fail("expected a property name, Begin or End", error);
    // Written back as "NAME = VALUE", a block's word would read as the
    // block's line.
    for (const char* word : {"Begin", "End", "Library"}) {
      if (SameName(p.name, word))
        return Fail(p.name + " begins a line of its own, not a property",
                    error);
    }
    s = Trim(s);
    if (s.empty() || s[0] != '=')
      return Fail("expected '=' after " + p.name, error);
    s = Trim(s.substr(1));
    size_t used = 0;
    std::string why;
    if (!ReadLiteral(s, &p.value, &used, &why))
      return Fail(p.name + ": " + why, error);
    p.spelling = SpellingOf(s);
    if (!Trim(s.substr(used)).empty())
      return Fail("unexpected text after the value of " + p.name, error);
    for (const SavedProperty& o : *into) {
      if (SameName(o.name, p.name)) {
        return Fail(p.name + " is given twice (first on line " +
                        std::to_string(o.line) + ")",
                    error);
      }
    }
    into->push_back(std::move(p));
    return true;
  }

  FormDocument* doc_;
  State state_ = State::kLibraries;
  int line_ = 0;
};

void WriteProperties(const std::vector<SavedProperty>& props,
                     const char* indent, std::string* out) {
  for (const SavedProperty& p : props) {
    *out += indent + p.name + " = " + WriteLiteral(p.value, p.spelling) + "\n";
  }
}

}  // namespace

bool ReadForm(std::string_view text, FormDocument* out, std::string* error) {
  *out = FormDocument{};
  if (std::memchr(text.data(), 0, text.size()) != nullptr) {
    size_t at =
        static_cast<const char*>(std::memchr(text.data(), 0, text.size())) -
        text.data();
    int line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    *error = "line " + std::to_string(line) + ": a zero byte in the file";
    return false;
  }
  Reader reader(out);
  int number = 1;
  for (size_t start = 0; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!reader.Line(text.substr(start, end - start), number, error))
      return false;
    start = end + 1;
    if (end == text.size()) break;
  }
  return reader.Finish(error);
}

std::string WriteForm(const FormDocument& doc) {
  std::string out;
  for (const std::string& lib : doc.libraries) {
    out += "Library " + WriteLiteral(Literal::Text(lib)) + "\n";
  }
  out += "Begin Form " + doc.name + "\n";
  WriteProperties(doc.properties, "  ", &out);
  for (const FormControl& c : doc.controls) {
    out += "  Begin " + c.class_name + " " + c.name + "\n";
    WriteProperties(c.properties, "    ", &out);
    out += "  End\n";
  }
  out += "End\n";
  return out;
}

}  // namespace host
