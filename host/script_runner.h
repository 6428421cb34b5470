// script_runner.h - runs a parsed script against a form in run mode.
//
// CheckScript looks at the script against the form before anything runs:
// every on block names a control of the form and one of its events, and
// every parameter a handler reads is one of that event's.
//
// The runner prints every event the host raises ("event NAME.EVENT" and
// its parameters, one a line) before it runs the handlers for it, except
// MouseMove, which is printed only when the script handles it. Print
// statements write their line to the output; errors go to the error
// stream as "FILE: line N: error E: TEXT (what)" and stop the script
// unless an onerror continue is in force. Events raised while handlers of
// other events run nest; at most kEventDepth deep, a deeper one is an error
// naming the line that raised it and the event, and stops the script. A
// stopped script stops the program: done() turns true and status() holds
// the exit status (1 after an error).
#ifndef HOST_SCRIPT_RUNNER_H
#define HOST_SCRIPT_RUNNER_H

#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/script.h"

namespace host {

inline constexpr int kEventDepth = 64;

// False with *error ("line N: what is wrong") when a handler names no
// control of the form, an event its class lacks, or a parameter the event
// does not have.
[[nodiscard]] bool CheckScript(const Script& script, const Form& form,
                               std::string* error);

class ScriptRunner {
 public:
  ScriptRunner(Host* host, Form* form, const Script* script, FILE* out,
               FILE* err);
  ~ScriptRunner();

  // Runs the main statements (events may fire during them).
  void RunMain();
  bool done() const { return done_; }
  int status() const { return status_; }

 private:
  struct Failure {
    int32_t number = 0;  // 0: a script fault, not an error number
    std::string what;
  };
  void Run(const std::vector<Statement>& body);
  // Runs one statement; false with *f on an error.
  bool Execute(const Statement& st, Failure* f);
  bool Set(const Statement& st, Failure* f);
  bool Print(const Statement& st, Failure* f);
  bool Call(const Statement& st, Failure* f);
  bool Wait(const Statement& st, Failure* f);
  bool Handler(const Statement& st, Failure* f);
  bool OnError(const Statement& st, Failure* f);
  bool Quit(const Statement& st, Failure* f);
  bool If(const Statement& st, Failure* f);
  // Prints the failure of the statement on line as the header says.
  void Report(int line, const Failure& f);
  // Ends the script after an error (status 1).
  void Stop();
  // True (with *f) when r is an error number, what the object it concerns.
  static bool Fails(int32_t r, const std::string& what, Failure* f);
  bool Evaluate(const Expr& e, Literal* out, Failure* f);
  // The element of an indexed property: e as a 32-bit number, else error 13
  // on what (OBJ.PROP).
  bool Element(const Expr& e, const std::string& what, int32_t* element,
               Failure* f);
  bool Resolve(const std::string& object, Control** c, Failure* f);
  void OnEvent(Control& c, const EventDef& ev,
               const std::vector<int32_t>& params);

  // An event whose handlers run: its definition and its parameters.
  struct Frame {
    const EventDef* event;
    const std::vector<int32_t>* params;
  };

  Host* host_;
  Form* form_;
  const Script* script_;
  FILE* out_;
  FILE* err_;
  std::vector<Frame> frames_;  // innermost last
  int line_ = 0;               // of the statement running
  bool go_on_ = false;
  bool done_ = false;
  int status_ = 0;
};

}  // namespace host

#endif  // HOST_SCRIPT_RUNNER_H
