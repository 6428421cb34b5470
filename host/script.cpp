// script.cpp - parsing the user's program, a line at a time.
#include "host/script.h"

#include <strings.h>

#include <cstring>

namespace host {
namespace {

// Keywords match in whatever case they are typed: SET, Set and set are one statement.
bool Is(const std::string& w, const char* k) {
  return strcasecmp(w.c_str(), k) == 0;
}

// A cursor over one line: the methods skip blanks and take what they accept from the front of s_,
// so the next call starts at the following token. Nothing is backed up, so a method that fails
// halfway leaves the cursor where it stopped and the callers give up the whole line. s_ only
// points into the text, which must outlive the parser.
class LineParser {
 public:
  // parameters: whether a bare name is an event's parameter (inside on).
  LineParser(std::string_view s, bool parameters)
      : s_(s), parameters_(parameters) {}

  bool AtEnd() { return Trim(s_).empty(); }
  bool Take(char c) {
    s_ = Trim(s_);
    if (s_.empty() || s_[0] != c) return false;
    s_.remove_prefix(1);
    return true;
  }
  // Matches a prefix without looking at what follows it, so a caller must try a longer sign before
  // a shorter one that begins it.
  bool Take(std::string_view word) {
    s_ = Trim(s_);
    if (!s_.starts_with(word)) return false;
    s_.remove_prefix(word.size());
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
    // Blanks may stand around the dot, as Word and Take trim first. On failure *object may already
    // be set.
    return Word(object) && Take('.') && Word(member);
  }
  // EXPR: SUM { & SUM }; SUM: TERM { (+ | -) TERM }.
  bool Expression(Expr* out, std::string* error) {
    // Sum uses up every + and - before & is looked for, so "n" & 1 + 2 is read as "n" & (1 + 2)
    // and gives n3.
    if (!Sum(out, error)) return false;
    // The character after & is examined before the join is taken: "a" &H10 is refused, while "a" &
    // &H10 joins, because a blank follows its first &. An object whose name starts with H needs
    // that blank too.
    while (Operator("&")) {
      // &H starts a number, not a join
      if (s_.size() > 1 && (s_[1] == 'H' || s_[1] == 'h')) {
        *error = "expected &, + or - between values";
        return false;
      }
      if (!Binary('&', &Parser::Sum, out, error)) return false;
    }
    return true;
  }
  bool List(std::vector<Expr>* out, std::string* error) {
    // An empty rest is a valid empty list, so print and call may stand without values; after a
    // comma an expression has to follow.
    if (AtEnd()) return true;
    do {
      Expr e;
      if (!Expression(&e, error)) return false;
      out->push_back(std::move(e));
    } while (Take(','));
    return true;
  }
  std::string_view rest() const { return s_; }
  // n counts from the first nonblank character, so it must be measured on the trimmed rest, as
  // ParseNumber does.
  void Skip(size_t n) { s_ = Trim(s_).substr(n); }

 private:
  using Parser = LineParser;
  using Level = bool (LineParser::*)(Expr*, std::string*);

  // Whether the rest begins with one of the characters of ops.
  bool Operator(const char* ops) {
    s_ = Trim(s_);
    // strchr also finds the zero that ends ops, so a zero byte would pass for an operator;
    // ParseScript turns such a text away before any line gets here.
    return !s_.empty() && std::strchr(ops, s_[0]) != nullptr;
  }
  // *out op (the next operand at level), as *out.
  bool Binary(char op, Level level, Expr* out, std::string* error) {
    // Needs a preceding Operator call that returned true, which leaves s_ starting at the
    // operator. What was parsed so far becomes the left side of the new node, so chains group from
    // the left: 10 - 3 - 2 becomes (10 - 3) - 2, which is 5.
    Expr bin;
    bin.kind = Expr::Kind::kBinary;
    bin.op = op;
    s_.remove_prefix(1);
    Expr right;
    if (!(this->*level)(&right, error)) return false;
    // Left goes first, as Evaluate subtracts sub[1] from sub[0]. The move out of *out has to come
    // before *out is overwritten with the new node.
    bin.sub.push_back(std::move(*out));
    bin.sub.push_back(std::move(right));
    *out = std::move(bin);
    return true;
  }
  bool Sum(Expr* out, std::string* error) {
    if (!Term(out, error)) return false;
    while (Operator("+-")) {
      if (!Binary(s_[0], &Parser::Term, out, error)) return false;
    }
    return true;
  }
  // TERM: ( EXPR ) | OBJ.PROP [( EXPR )] | PARAMETER | literal.
  bool Term(Expr* out, std::string* error) {
    s_ = Trim(s_);
    // Parentheses get no node of their own, since the shape of the tree keeps the grouping. Each
    // level recurses, and the line limit in ParseScript bounds the depth.
    if (Take('(')) {
      if (!Expression(out, error)) return false;
      if (Take(')')) return true;
      *error = "expected ) after the value";
      return false;
    }
    const size_t id = IdentifierLength(s_);
    const std::string first(s_.substr(0, id));
    // true and false are left to ReadLiteral, so an object of either name cannot be read in an
    // expression.
    const bool word = id != 0 && !Is(first, "true") && !Is(first, "false");
    if (word) {
      // In an on block the dot decides: X + 1 reads X as a parameter, X.Left as a property.
      // Whether the event has that parameter is left to CheckScript. Elsewhere a bare name goes on
      // to Name, which fails for want of the dot.
      const bool dotted = Trim(s_.substr(id)).starts_with('.');
      if (!dotted && parameters_) {
        out->kind = Expr::Kind::kParameter;
        out->member = first;
        s_.remove_prefix(id);
        return true;
      }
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
  bool parameters_;
};

// ---- One parser a statement (on and end are the caller's) ----
// Each fills *st from the rest of the line after its keyword; false with
// *error on a fault. The caller checks that nothing is left of the line.

bool ParseIndex(LineParser& p, std::vector<Expr>* index, std::string* error) {
  // A missing parenthesis is a success that leaves *index empty, meaning the property as a whole.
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
  // The values follow the method without parentheses. A ( here only opens a grouped expression, so
  // ("a", 0) fails at the comma.
  return p.List(&st->args, error);
}

// wait [MS] and quit [CODE]: an optional number from 0 to 3600000.
bool ParseNumber(const std::string& keyword, LineParser& p, Statement* st,
                 std::string* error) {
  const bool wait = Is(keyword, "wait");
  st->kind = wait ? Statement::Kind::kWait : Statement::Kind::kQuit;
  // The defaults for a missing number differ: -1 makes wait pump until idle, 0 is the exit status
  // of a plain quit.
  st->number = wait ? -1 : 0;
  if (p.AtEnd()) return true;
  Literal v;
  size_t used = 0;
  std::string_view r = Trim(p.rest());
  // Takes a literal, not an expression: wait 100 + 50 stops at the text after 100. The range is
  // checked before the cast to int, so the cast cannot lose anything.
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

// if EXPR OP EXPR, OP a comparison; its lines follow up to else or end.
bool ParseIf(const std::string&, LineParser& p, Statement* st,
             std::string* error) {
  // The first match wins, so the two-character signs stand first. With < ahead of <=, the right
  // side of A.X <= 5 would begin at "= 5".
  static constexpr std::pair<const char*, Compare> kCompares[] = {
      {"<=", Compare::kLessOrEqual}, {">=", Compare::kGreaterOrEqual},
      {"<>", Compare::kUnequal},     {"=", Compare::kEqual},
      {"<", Compare::kLess},         {">", Compare::kGreater},
  };
  st->kind = Statement::Kind::kIf;
  Expr left, right;
  if (!p.Expression(&left, error)) return false;
  bool found = false;
  for (const auto& [text, compare] : kCompares) {
    if (!p.Take(text)) continue;
    st->compare = compare;
    found = true;
    break;
  }
  if (!found) {
    *error = "if needs a comparison: = <> < > <= or >=";
    return false;
  }
  if (!p.Expression(&right, error)) return false;
  // ScriptRunner::If relies on this order, left then right. The body stays empty here; Blocks
  // directs the following lines into it.
  st->args.push_back(std::move(left));
  st->args.push_back(std::move(right));
  return true;
}

using ParseFn = bool (*)(const std::string& keyword, LineParser&, Statement*,
                         std::string*);
constexpr std::pair<const char*, ParseFn> kStatements[] = {
    {"set", ParseSet},     {"print", ParsePrint}, {"call", ParseCall},
    {"wait", ParseNumber}, {"quit", ParseNumber}, {"onerror", ParseOnError},
    {"if", ParseIf},
};

// Parses one statement (not on, else or end, which the caller handles).
bool ParseStatement(const std::string& keyword, LineParser& p, Statement* st,
                    std::string* error) {
  for (const auto& [word, parse] : kStatements) {
    if (!Is(keyword, word)) continue;
    if (!parse(keyword, p, st, error)) return false;
    // One check serves all the statement parsers, which stop at the first thing they do not
    // understand: set A.X = 1 2 gets through ParseSet and fails here.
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

namespace {

// The blocks open at a line: on (outermost only), then if blocks inside.
class Blocks {
 public:
  explicit Blocks(Script* out) : out_(out) {}

  // Where a statement of this line goes.
  std::vector<Statement>& Body() {
    if (open_.empty()) return out_->main;
    // The flag of the innermost block picks the list, so the lines after an else go to else_body
    // without any change to the block itself.
    const auto [top, in_else] = open_.back();
    return in_else ? top->else_body : top->body;
  }
  bool InHandler() const {
    // An on block can only be opened first, so open_[0] answers for any depth of ifs inside it.
    return !open_.empty() && open_[0].first->kind == Statement::Kind::kOn;
  }

  // Each false with *error on a fault.
  bool On(Statement st, std::string* error) {
    if (!open_.empty()) {
      *error = InHandler() ? "an on block cannot hold another"
                           : "on cannot stand inside if";
      return false;
    }
    out_->handlers.push_back(std::move(st));
    open_.emplace_back(&out_->handlers.back(), false);
    return true;
  }
  void If(Statement st) {
    // Body() must be asked before open_ grows; afterwards it would give the new if's own body and
    // not the one that encloses it.
    std::vector<Statement>& body = Body();
    body.push_back(std::move(st));
    open_.emplace_back(&body.back(), false);
  }
  bool Else(std::string* error) {
    // The kind refuses an else placed directly in an on block, the flag a second else in the same
    // if.
    if (open_.empty() || open_.back().first->kind != Statement::Kind::kIf ||
        open_.back().second) {
      *error = "else without if";
      return false;
    }
    open_.back().second = true;
    return true;
  }
  bool End(std::string* error) {
    if (open_.empty()) {
      *error = "end without on or if";
      return false;
    }
    // end closes the innermost block of either kind, so an if inside an on block has to be closed
    // before the handler.
    open_.pop_back();
    return true;
  }
  // After the last line: the innermost block left open, or null.
  const Statement* Unclosed() const {
    return open_.empty() ? nullptr : open_.back().first;
  }

 private:
  Script* out_;
  // These pointers lead into vectors of *out_, which must not grow while one of their elements is
  // open. That holds because new statements go to the innermost open body and a handler is added
  // only when nothing is open.
  std::vector<std::pair<Statement*, bool>> open_;  // the block, in its else
};

// One line's statement, block word or nothing.
bool ParseLine(std::string_view s, int number, Blocks* blocks,
               std::string* error) {
  // InHandler is asked before the line takes effect, so the flag describes the block the line
  // stands in.
  LineParser p(s, blocks->InHandler());
  std::string keyword;
  if (!p.Word(&keyword)) {
    *error = "expected a statement";
    return false;
  }
  Statement st;
  st.line = number;
  if (Is(keyword, "on")) {
    st.kind = Statement::Kind::kOn;
    if (!p.Name(&st.object, &st.member) || !p.AtEnd()) {
      *error = "on needs OBJECT.EVENT and nothing after it";
      return false;
    }
    return blocks->On(std::move(st), error);
  }
  if (Is(keyword, "end") || Is(keyword, "else")) {
    if (!p.AtEnd()) {
      *error = "unexpected text after " + keyword;
      return false;
    }
    return Is(keyword, "end") ? blocks->End(error) : blocks->Else(error);
  }
  if (!ParseStatement(keyword, p, &st, error)) return false;
  if (st.kind == Statement::Kind::kIf) {
    blocks->If(std::move(st));
  } else {
    blocks->Body().push_back(std::move(st));
  }
  return true;
}

}  // namespace

// Stops at the first faulty line; *out then holds only what was read before it and is not fit to
// run.
bool ParseScript(std::string_view text, Script* out, std::string* error) {
  *out = Script{};
  if (std::memchr(text.data(), 0, text.size()) != nullptr) {
    *error = "line 1: the script holds a zero byte";
    return false;
  }
  Blocks blocks(out);
  int number = 0;
  // With <=, an empty text still counts as one empty line, as does what follows a final newline.
  for (size_t start = 0; start <= text.size();) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    std::string why;
    if (raw.size() > kLineLimit) why = "the line is longer than 4096 bytes";
    const std::string_view s = Trim(WithoutComment(raw));
    // The message decides, not the result: a line has failed when why is filled. A line over the
    // limit is never parsed.
    if (why.empty() && !s.empty()) (void)ParseLine(s, number, &blocks, &why);
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    if (end == text.size()) break;
  }
  if (const Statement* open = blocks.Unclosed()) {
    *error = "line " + std::to_string(open->line) +
             (open->kind == Statement::Kind::kOn ? ": on block without end"
                                                 : ": if without end");
    return false;
  }
  return true;
}

}  // namespace host
