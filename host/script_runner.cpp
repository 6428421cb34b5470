// script_runner.cpp - the script checked against the form; statements,
// expressions and event handlers.
#include "host/script_runner.h"

#include <strings.h>

#include "host/standard_members.h"

namespace host {
namespace {

bool Same(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Both & and print turn values into text here, so print 5 & 3 shows 53.
std::string Show(const Literal& v) {
  return v.is_text ? v.text : std::to_string(v.number);
}

// The position of a parameter of the event, -1 for none.
int ParameterOf(const EventDef& ev, const std::string& name) {
  // Only standard events have parameter names to look up. For the others each name gives -1, so
  // CheckScript refuses a handler that reads a parameter of such an event.
  return ev.standard ? StandardEventParameter(ev.number, name) : -1;
}

// Whether every parameter the expressions read is the event's.
bool CheckParameters(const Expr& e, const EventDef& ev, std::string* what) {
  if (e.kind == Expr::Kind::kParameter && ParameterOf(ev, e.member) < 0) {
    *what = ev.name + " has no parameter " + e.member;
    return false;
  }
  // Goes down into the index of a property and both sides of an operator, where a parameter may
  // also stand.
  for (const Expr& sub : e.sub) {
    if (!CheckParameters(sub, ev, what)) return false;
  }
  return true;
}

bool CheckBody(const std::vector<Statement>& body, const EventDef& ev,
               std::string* error) {
  // The blocks of an if run under the same event as the handler around them, so they are checked
  // against the same ev. The error names the line of the inner statement, not that of the on.
  for (const Statement& st : body) {
    std::string what;
    for (const auto* list : {&st.index, &st.args}) {
      for (const Expr& e : *list) {
        if (CheckParameters(e, ev, &what)) continue;
        *error = "line " + std::to_string(st.line) + ": " + what;
        return false;
      }
    }
    if (!CheckBody(st.body, ev, error) || !CheckBody(st.else_body, ev, error))
      return false;
  }
  return true;
}

}  // namespace

// Looks at the handlers only. Wrong object names in main, and wrong properties or methods
// anywhere, come to light when their statement runs.
bool CheckScript(const Script& script, const Form& form, std::string* error) {
  for (const Statement& h : script.handlers) {
    const std::string line = "line " + std::to_string(h.line) + ": ";
    const Control* c = FindControl(form, h.object);
    if (c == nullptr) {
      *error = line + (Same(h.object, form.name)
                           ? "the form " + form.name + " raises no events"
                           : "no control named " + h.object);
      return false;
    }
    const int event = c->cls->FindEvent(h.member);
    if (event < 0) {
      *error = line + c->cls->class_name + " " + c->name + " has no event " +
               h.member;
      return false;
    }
    if (!CheckBody(h.body, c->cls->events[static_cast<size_t>(event)], error))
      return false;
  }
  return true;
}

ScriptRunner::ScriptRunner(Host* host, Form* form, const Script* script,
                           FILE* out, FILE* err)
    : host_(host), form_(form), script_(script), out_(out), err_(err) {
  // The sink keeps this, so the runner has to stay at its address for as long as it is registered.
  host_->SetEventSink(
      [this](Control& c, const EventDef& ev,
             const std::vector<int32_t>& params) { OnEvent(c, ev, params); });
}

// Without this the host would call into a destroyed runner at its next event.
ScriptRunner::~ScriptRunner() { host_->SetEventSink(nullptr); }

void ScriptRunner::RunMain() { Run(script_->main); }

// Runs main, a handler or one side of an if, and is re-entered when a statement raises an event.
// line_ is put back at the end so that, after a nested handler, it again names the outer statement
// still running.
void ScriptRunner::Run(const std::vector<Statement>& body) {
  const int outer = line_;
  for (const Statement& st : body) {
    // Checked before each statement: a quit or error in a nested handler thereby ends every outer
    // body too, once its current statement returns.
    if (done_) break;
    line_ = st.line;
    Failure f;
    if (Execute(st, &f)) continue;
    Report(st.line, f);
    // onerror continue covers only failures that carry an error number. A script fault, number 0,
    // such as an unknown object, stops the script regardless.
    if (!go_on_ || f.number == 0) Stop();
  }
  line_ = outer;
}

void ScriptRunner::Report(int line, const Failure& f) {
  const std::string at =
      (script_->source.empty() ? "" : script_->source + ": ") + "line " +
      std::to_string(line) + ": ";
  if (f.number != 0) {
    std::fprintf(err_, "%serror %d: %s (%s)\n", at.c_str(), f.number,
                 host_->ErrorText(f.number).c_str(), f.what.c_str());
  } else {
    std::fprintf(err_, "%s%s\n", at.c_str(), f.what.c_str());
  }
  std::fflush(err_);
}

// Only sets the state; the bodies still running end when Run next looks at done_.
void ScriptRunner::Stop() {
  std::fprintf(err_, "script stopped\n");
  std::fflush(err_);
  done_ = true;
  status_ = 1;
}

void ScriptRunner::OnEvent(Control& c, const EventDef& ev,
                           const std::vector<int32_t>& params) {
  // The host may go on raising events after the script has ended; they are neither printed nor
  // handled.
  if (done_) return;
  bool handled = false;
  // Handlers are searched before any runs, because both the printing and the depth check depend on
  // whether there is one.
  for (const Statement& h : script_->handlers) {
    handled |= Same(h.object, c.name) && Same(h.member, ev.name);
  }
  if (handled || !Same(ev.name, "MouseMove")) {
    std::fprintf(out_, "event %s.%s", c.name.c_str(), ev.name.c_str());
    for (int32_t p : params) std::fprintf(out_, " %d", p);
    std::fprintf(out_, "\n");
    std::fflush(out_);
  }
  if (!handled) return;
  // Only handled events count towards the depth. With 64 frames open the next handled event is
  // refused, and line_ still names the statement that raised it.
  if (frames_.size() >= static_cast<size_t>(kEventDepth)) {
    Failure f;
    const std::string depth = std::to_string(kEventDepth);
    f.what = "event " + c.name + "." + ev.name + " raised while " + depth +
             " events are being handled: events nest at most " + depth +
             " deep";
    Report(line_, f);
    Stop();
    return;
  }
  // The frame borrows the host's event and values, which is enough because it is popped before
  // this call returns.
  frames_.push_back(Frame{&ev, &params});
  // Several handlers of one event run in script order; after a quit in one, Run leaves the others
  // at once.
  for (const Statement& h : script_->handlers) {
    if (Same(h.object, c.name) && Same(h.member, ev.name)) Run(h.body);
  }
  frames_.pop_back();
}

// Success with a null *c means the form, so callers test the result first and the pointer second.
// The form's name is tried first and hides a control of the same name.
bool ScriptRunner::Resolve(const std::string& object, Control** c, Failure* f) {
  if (Same(object, form_->name)) {
    *c = nullptr;
    return true;
  }
  *c = host_->FindControl(*form_, object);
  if (*c == nullptr) {
    f->what = "no control or form named " + object;
    return false;
  }
  return true;
}

bool ScriptRunner::Evaluate(const Expr& e, Literal* out, Failure* f) {
  switch (e.kind) {
    case Expr::Kind::kLiteral:
      *out = e.literal;
      return true;
    case Expr::Kind::kParameter: {
      // CheckScript saw that the event has it; the host may raise an event
      // with fewer values than its parameters.
      const Frame& frame = frames_.back();
      // There is a frame here because the parser makes parameter nodes only inside on blocks, and
      // OnEvent pushes the frame before it runs one. A value the host did not pass reads as 0.
      const int i = ParameterOf(*frame.event, e.member);
      const auto& params = *frame.params;
      *out = Literal::Number(i >= 0 && static_cast<size_t>(i) < params.size()
                                 ? params[static_cast<size_t>(i)]
                                 : 0);
      return true;
    }
    case Expr::Kind::kBinary: {
      Literal a, b;
      // The left side is evaluated first, and if it fails the right side is not read.
      if (!Evaluate(e.sub[0], &a, f) || !Evaluate(e.sub[1], &b, f))
        return false;
      if (e.op == '&') {
        *out = Literal::Text(Show(a) + Show(b));
        return true;
      }
      // Unlike &, which joins any two values, + and - refuse a text even if it looks like a
      // number: "5" + 1 is error 13.
      if (a.is_text || b.is_text) {
        f->number = 13;
        f->what = std::string("operator ") + e.op + " needs numbers";
        return false;
      }
      *out = Literal::Number(e.op == '+' ? a.number + b.number
                                         : a.number - b.number);
      return true;
    }
    case Expr::Kind::kProperty: {
      Control* c = nullptr;
      if (!Resolve(e.object, &c, f)) return false;
      const std::string what = e.object + "." + e.member;
      int32_t r;
      if (c == nullptr) {
        // The form's properties have no elements, so an index on one is an error before its name
        // is looked up.
        r = e.sub.empty() ? host_->GetFormProperty(*form_, e.member, out)
                          : kErrIllegalCall;
      } else {
        const int index = c->cls->FindProperty(e.member);
        int32_t element = 0;
        // The index is evaluated before an unknown property is reported, so a fault in the index
        // is the one shown.
        if (!e.sub.empty() && !Element(e.sub[0], what, &element, f))
          return false;
        r = index < 0 ? kErrNoSuchProperty
                      : host_->GetProperty(
                            *c, index, e.sub.empty() ? nullptr : &element, out);
      }
      if (r != 0) {
        f->number = r;
        f->what = what;
        return false;
      }
      return true;
    }
  }
  return false;
}

bool ScriptRunner::Element(const Expr& e, const std::string& what,
                           int32_t* element, Failure* f) {
  Literal i;
  if (!Evaluate(e, &i, f)) return false;
  // The range is checked before narrowing to 32 bits: 2147483647 passes, 2147483648 is error 13
  // and does not wrap to a negative element.
  if (i.is_text || i.number < -2147483648LL || i.number > 2147483647LL) {
    f->number = 13;
    f->what = what + ": the index must be a number";
    return false;
  }
  *element = static_cast<int32_t>(i.number);
  return true;
}

// ---- One function a statement ----

bool ScriptRunner::Fails(int32_t r, const std::string& what, Failure* f) {
  // Turns a host result into a Failure; 0 means success and leaves *f untouched.
  if (r == 0) return false;
  f->number = r;
  f->what = what;
  return true;
}

bool ScriptRunner::Set(const Statement& st, Failure* f) {
  Control* c = nullptr;
  if (!Resolve(st.object, &c, f)) return false;
  Literal v;
  // The value is evaluated before the index, and both before the property is looked up, so a
  // failure in either means nothing is written.
  if (!Evaluate(st.args[0], &v, f)) return false;
  const std::string what = st.object + "." + st.member;
  int32_t element = 0;
  if (!st.index.empty() && !Element(st.index[0], what, &element, f))
    return false;
  int32_t r;
  if (c == nullptr) {
    r = st.index.empty() ? host_->SetFormProperty(*form_, st.member, v)
                         : kErrIllegalCall;
  } else {
    const int index = c->cls->FindProperty(st.member);
    r = index < 0
            ? kErrNoSuchProperty
            : host_->SetProperty(
                  *c, index, st.index.empty() ? nullptr : &element, v, true);
  }
  return !Fails(r, what, f);
}

bool ScriptRunner::Print(const Statement& st, Failure* f) {
  // The line is put together before anything is written, so a failing item prints none of it.
  // Without items an empty line is printed.
  std::string line;
  for (size_t i = 0; i < st.args.size(); ++i) {
    Literal v;
    if (!Evaluate(st.args[i], &v, f)) return false;
    if (i != 0) line += ' ';
    line += Show(v);
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
  return true;
}

bool ScriptRunner::Call(const Statement& st, Failure* f) {
  Control* c = nullptr;
  if (!Resolve(st.object, &c, f)) return false;
  const std::string what = st.object + "." + st.member;
  // The form has no methods to call; this is reported without evaluating the arguments.
  if (c == nullptr) return !Fails(kErrNoSuchProperty, what, f);
  std::vector<Literal> args(st.args.size());
  for (size_t i = 0; i < st.args.size(); ++i) {
    if (!Evaluate(st.args[i], &args[i], f)) return false;
  }
  return !Fails(host_->CallMethod(*c, st.member, args), what, f);
}

bool ScriptRunner::Wait(const Statement& st, Failure*) {
  // Events are delivered inside Pump, so handlers run nested in this statement; a quit in one
  // takes effect when Run resumes.
  host_->port().Pump(st.number);
  return true;
}

bool ScriptRunner::OnError(const Statement& st, Failure*) {
  // The setting belongs to the whole runner: changed in a handler, it stays in force after the
  // handler ends.
  go_on_ = st.go_on;
  return true;
}

bool ScriptRunner::Quit(const Statement& st, Failure*) {
  done_ = true;
  status_ = st.number;
  return true;
}

bool ScriptRunner::If(const Statement& st, Failure* f) {
  Literal a, b;
  if (!Evaluate(st.args[0], &a, f) || !Evaluate(st.args[1], &b, f))
    return false;
  // Nothing is converted for a comparison: "5" = 5 is error 13, not false.
  if (a.is_text != b.is_text) {
    f->number = 13;
    f->what = "if compares a text with a number";
    return false;
  }
  // Reduces both kinds to a sign that the switch tests against 0: 2 and 7 give -1, 7 and 2 give 1.
  // Texts compare by character code with case counting, so "B" comes before "a".
  const int order = a.is_text             ? a.text.compare(b.text)
                    : a.number < b.number ? -1
                                          : a.number > b.number;
  bool holds = false;
  switch (st.compare) {
    case Compare::kEqual:
      holds = order == 0;
      break;
    case Compare::kUnequal:
      holds = order != 0;
      break;
    case Compare::kLess:
      holds = order < 0;
      break;
    case Compare::kGreater:
      holds = order > 0;
      break;
    case Compare::kLessOrEqual:
      holds = order <= 0;
      break;
    case Compare::kGreaterOrEqual:
      holds = order >= 0;
      break;
  }
  // The chosen lines get a Run of their own, which reports their errors under their own lines; the
  // if itself then succeeds, so nothing is reported twice.
  Run(holds ? st.body : st.else_body);
  return true;
}

// Fills the table's place for on. The parser keeps on blocks in handlers, outside the bodies that
// Run goes through.
bool ScriptRunner::Handler(const Statement&, Failure*) { return true; }

bool ScriptRunner::Execute(const Statement& st, Failure* f) {
  using Fn = bool (ScriptRunner::*)(const Statement&, Failure*);
  // By Statement::Kind.
  static constexpr Fn kRun[] = {
      &ScriptRunner::Set,  &ScriptRunner::Print,   &ScriptRunner::Call,
      &ScriptRunner::Wait, &ScriptRunner::Handler, &ScriptRunner::OnError,
      &ScriptRunner::Quit, &ScriptRunner::If,
  };
  // Compares the count alone, with kIf as the last kind. The order of kRun has to follow the
  // enumeration by hand, since the kind is used directly as the index.
  static_assert(std::size(kRun) ==
                static_cast<size_t>(Statement::Kind::kIf) + 1);
  return (this->*kRun[static_cast<size_t>(st.kind)])(st, f);
}

}  // namespace host
