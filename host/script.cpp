// script.cpp - parsing the user's program, a line at a time.
#include "host/script.h"

#include <strings.h>

#include <cstring>

namespace host {
namespace {

bool Is(const std::string& w, const char* k) {
  return strcasecmp(w.c_str(), k) == 0;
}

class LineParser {
 public:
  explicit LineParser(std::string_view s) : s_(s) {}

  bool AtEnd() { return Trim(s_).empty(); }
  bool Take(char c) {
    s_ = Trim(s_);
    if (s_.empty() || s_[0] != c) return false;
    s_.remove_prefix(1);
    return true;
  }
  bool Word(std::string* w) {
    s_ = Trim(s_);
    const size_t n = IdentifierLength(s_);
    if (n == 0) return false;
    w->assign(s_.substr(0, n));
    s_.remove_prefix(n);
    return true;
  }
  // OBJ.MEMBER
  bool Name(std::string* object, std::string* member) {
    return Word(object) && Take('.') && Word(member);
  }
  bool Expression(Expr* out, std::string* error) {
    if (!Term(out, error)) return false;
    for (;;) {
      s_ = Trim(s_);
      if (s_.empty() || (s_[0] != '&' && s_[0] != '+' && s_[0] != '-'))
        return true;
      // &H starts a number, not a join
      if (s_[0] == '&' && s_.size() > 1 && (s_[1] == 'H' || s_[1] == 'h')) {
        *error = "expected &, + or - between values";
        return false;
      }
      Expr bin;
      bin.kind = Expr::Kind::kBinary;
      bin.op = s_[0];
      s_.remove_prefix(1);
      Expr right;
      if (!Term(&right, error)) return false;
      bin.sub.push_back(std::move(*out));
      bin.sub.push_back(std::move(right));
      *out = std::move(bin);
    }
  }
  bool List(std::vector<Expr>* out, std::string* error) {
    if (AtEnd()) return true;
    do {
      Expr e;
      if (!Expression(&e, error)) return false;
      out->push_back(std::move(e));
    } while (Take(','));
    return true;
  }
  std::string_view rest() const { return s_; }
  void Skip(size_t n) { s_ = Trim(s_).substr(n); }

 private:
  bool Term(Expr* out, std::string* error) {
    s_ = Trim(s_);
    const size_t id = IdentifierLength(s_);
    const std::string first(s_.substr(0, id));
    const bool word = id != 0 && !Is(first, "true") && !Is(first, "false");
    if (word) {
      out->kind = Expr::Kind::kProperty;
      if (!Name(&out->object, &out->member)) {
        *error = "expected OBJECT.PROPERTY";
        return false;
      }
      if (Take('(')) {
        Expr index;
        if (!Expression(&index, error)) return false;
        if (!Take(')')) {
          *error = "expected ) after the index";
          return false;
        }
        out->sub.push_back(std::move(index));
      }
      return true;
    }
    size_t used = 0;
    out->kind = Expr::Kind::kLiteral;
    if (!ReadLiteral(s_, &out->literal, &used, error)) return false;
    s_.remove_prefix(used);
    return true;
  }

  std::string_view s_;
};

// ---- One parser a statement (on and end are the caller's) ----
// Each fills *st from the rest of the line after its keyword; false with
// *error on a fault. The caller checks that nothing is left of the line.

bool ParseIndex(LineParser& p, std::vector<Expr>* index, std::string* error) {
  if (!p.Take('(')) return true;
  Expr e;
  if (!p.Expression(&e, error)) return false;
  if (!p.Take(')')) {
    *error = "expected ) after the index";
    return false;
  }
  index->push_back(std::move(e));
  return true;
}

bool ParseSet(const std::string&, LineParser& p, Statement* st,
              std::string* error) {
  st->kind = Statement::Kind::kSet;
  if (!p.Name(&st->object, &st->member)) {
    *error = "set needs OBJECT.PROPERTY";
    return false;
  }
  if (!ParseIndex(p, &st->index, error)) return false;
  if (!p.Take('=')) {
    *error = "expected = after the property";
    return false;
  }
  Expr value;
  if (!p.Expression(&value, error)) return false;
  st->args.push_back(std::move(value));
  return true;
}

bool ParsePrint(const std::string&, LineParser& p, Statement* st,
                std::string* error) {
  st->kind = Statement::Kind::kPrint;
  return p.List(&st->args, error);
}

bool ParseCall(const std::string&, LineParser& p, Statement* st,
               std::string* error) {
  st->kind = Statement::Kind::kCall;
  if (!p.Name(&st->object, &st->member)) {
    *error = "call needs OBJECT.METHOD";
    return false;
  }
  return p.List(&st->args, error);
}

// wait [MS] and quit [CODE]: an optional number from 0 to 3600000.
bool ParseNumber(const std::string& keyword, LineParser& p, Statement* st,
                 std::string* error) {
  const bool wait = Is(keyword, "wait");
  st->kind = wait ? Statement::Kind::kWait : Statement::Kind::kQuit;
  st->number = wait ? -1 : 0;
  if (p.AtEnd()) return true;
  Literal v;
  size_t used = 0;
  std::string_view r = Trim(p.rest());
  if (!ReadLiteral(r, &v, &used, error) || v.is_text || v.number < 0 ||
      v.number > 3600000) {
    *error = keyword + " takes a number from 0 to 3600000";
    return false;
  }
  st->number = static_cast<int>(v.number);
  if (!Trim(r.substr(used)).empty()) {
    *error = "unexpected text after " + keyword;
    return false;
  }
  p.Skip(used);
  return true;
}

bool ParseOnError(const std::string&, LineParser& p, Statement* st,
                  std::string* error) {
  st->kind = Statement::Kind::kOnError;
  std::string mode;
  if (!p.Word(&mode) || !(Is(mode, "continue") || Is(mode, "stop"))) {
    *error = "onerror takes continue or stop";
    return false;
  }
  st->go_on = Is(mode, "continue");
  return true;
}

using ParseFn = bool (*)(const std::string& keyword, LineParser&, Statement*,
                         std::string*);
constexpr std::pair<const char*, ParseFn> kStatements[] = {
    {"set", ParseSet},     {"print", ParsePrint}, {"call", ParseCall},
    {"wait", ParseNumber}, {"quit", ParseNumber}, {"onerror", ParseOnError},
};

// Parses one statement (not on/end, which the caller handles).
bool ParseStatement(const std::string& keyword, LineParser& p, Statement* st,
                    std::string* error) {
  for (const auto& [word, parse] : kStatements) {
    if (!Is(keyword, word)) continue;
    if (!parse(keyword, p, st, error)) return false;
    if (!p.AtEnd()) {
      *error = "unexpected text at the end of the line";
      return false;
    }
    return true;
  }
  *error = "unknown statement " + keyword;
  return false;
}

}  // namespace

bool ParseScript(std::string_view text, Script* out, std::string* error) {
  *out = Script{};
  if (std::memchr(text.data(), 0, text.size()) != nullptr) {
    *error = "line 1: the script holds a zero byte";
    return false;
  }
  Statement* handler = nullptr;
  int number = 0;
  for (size_t start = 0; start <= text.size();) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (raw.size() > kLineLimit)
      return fail("the line is longer than 4096 bytes");
    const std::string_view s = Trim(raw);
    if (!s.empty() && s[0] != '#' && s[0] != '\'') {
      LineParser p(s);
      std::string keyword;
      if (!p.Word(&keyword)) return fail("expected a statement");
      Statement st;
      st.line = number;
      if (Is(keyword, "on")) {
        if (handler != nullptr) return fail("an on block cannot hold another");
        st.kind = Statement::Kind::kOn;
        if (!p.Name(&st.object, &st.member) || !p.AtEnd()) {
          return fail("on needs OBJECT.EVENT and nothing after it");
        }
        out->handlers.push_back(std::move(st));
        handler = &out->handlers.back();
      } else if (Is(keyword, "end")) {
        if (handler == nullptr) return fail("end without on");
        if (!p.AtEnd()) return fail("unexpected text after end");
        handler = nullptr;
      } else {
        std::string why;
        if (!ParseStatement(keyword, p, &st, &why)) return fail(why);
        (handler != nullptr ? handler->body : out->main)
            .push_back(std::move(st));
      }
    }
    if (end == text.size()) break;
  }
  if (handler != nullptr) {
    *error = "line " + std::to_string(handler->line) + ": on block without end";
    return false;
  }
  return true;
}

}  // namespace host
