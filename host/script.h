// script.h - the user's program: a small line-based script, parsed into
// statements before anything runs.
//
// One statement a line; leading blanks are ignored; # or ' outside a
// quoted text starts a comment, to the end of the line; keywords are
// case-blind. Names are Object.Member, the object a control's name or the
// form's name.
//
//   set OBJ.PROP = EXPR          write a property
//   set OBJ.PROP(EXPR) = EXPR    write an element of an indexed property
//   print EXPR[, EXPR ...]       print the values, separated by blanks
//   call OBJ.METHOD [EXPR, ...]  call a method (AddItem, RemoveItem, ...)
//   wait [MS]                    let the platform paint and deliver input:
//                                until no message is waiting, or for MS ms
//   if EXPR CMP EXPR             the lines up to else (or end) run when the
//     ...                        comparison holds, those after else when it
//   [else                        does not; CMP is = <> < > <= or >=; if
//     ...]                       blocks nest
//   end
//   on OBJ.EVENT                 the lines up to the matching end run each
//     ...                        time the event fires (registered before
//   end                          the script starts; not inside another)
//   onerror continue | stop      what an error does from here on
//   quit [CODE]                  end the program (exit status CODE, 0)
//
// EXPR: SUM { & SUM }, SUM: TERM { (+ | -) TERM }, TERM a literal
// (literal.h), OBJ.PROP, OBJ.PROP(EXPR), ( EXPR ), or inside an on block
// the name of one of the event's parameters. & joins as texts, + and -
// add numbers and bind more tightly than &.
//
// After the last line the host keeps the form running until the form is
// closed or a handler quits.
#ifndef HOST_SCRIPT_H
#define HOST_SCRIPT_H

#include <string>
#include <string_view>
#include <vector>

#include "host/literal.h"

namespace host {

struct Expr {
  enum class Kind { kLiteral, kProperty, kBinary, kParameter };
  Kind kind = Kind::kLiteral;
  Literal literal;
  std::string object, member;  // parameter: its name in member
  char op = 0;
  std::vector<Expr> sub;  // property: its index, if any; binary: the two sides
};

enum class Compare {
  kEqual,
  kUnequal,
  kLess,
  kGreater,
  kLessOrEqual,
  kGreaterOrEqual
};

struct Statement {
  enum class Kind { kSet, kPrint, kCall, kWait, kOn, kOnError, kQuit, kIf };
  Kind kind = Kind::kQuit;
  int line = 0;
  std::string object, member;
  std::vector<Expr> index;  // set: the element, if any
  std::vector<Expr> args;   // set: the value; print and call: the items;
                            // if: the two sides
  Compare compare = Compare::kEqual;  // if
  int number = -1;     // wait: milliseconds (-1 until idle); quit: code
  bool go_on = false;  // onerror continue
  std::vector<Statement> body;       // on: the handler; if: the lines that run
                                     // when the comparison holds
  std::vector<Statement> else_body;  // if: the others
};

struct Script {
  std::vector<Statement> main;      // every statement but the handlers
  std::vector<Statement> handlers;  // the on blocks
  std::string source;               // the file's name, for the run-time errors
};

// On failure returns false with *error "line N: what is wrong".
[[nodiscard]] bool ParseScript(std::string_view text, Script* out,
                               std::string* error);

}  // namespace host

#endif  // HOST_SCRIPT_H
