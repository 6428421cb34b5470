// form_file.h - the form file: one form, the control libraries it needs,
// its controls by class and name, and their saved properties, as text.
//
// Format (lines; leading blanks are ignored; a line whose first non-blank
// character is # or ' is a comment; blank lines are ignored):
//
//   Library "probe"            the libraries, before the form (see below)
//   Begin Form Main            exactly one form, named
//     Caption = "A form"       properties of the form
//     Begin Probe Probe1       a control: class name, control name
//       Caption = "Hello"      its saved properties
//       Count = 3
//     End
//   End
//
// A property line is NAME = VALUE, the value a literal of literal.h;
// nothing may follow the value but blanks. Names and classes are
// identifiers (literal.h); control names are unique within the form,
// letter case ignored; a property appears at most once per block. A line
// may be at most 4096 bytes; a zero byte anywhere is refused.
//
// In a control's block, Left, Top, Width and Height are always the
// position and size of the control's window (pixels in the form), whether
// or not its class lists the standard properties of those names; a class
// record of the same name (the label's drawing Width and Height) is not
// saved, as it follows the window's size. The host writes them first.
//
// Library: a path relative to the form file's folder when it holds a '/',
// else a name looked up in the host's library folders (NAME.dll.so).
//
// ReadForm checks the syntax only: whether classes and properties exist is
// the host's check when it builds the form (it reports with the same line
// numbers, kept in the document).
#ifndef HOST_FORM_FILE_H
#define HOST_FORM_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "host/literal.h"

namespace host {

struct SavedProperty {
  std::string name;
  Literal value;
  int line = 0;
  Spelling spelling = Spelling::kDecimal;  // as read, or as the type asks
  bool operator==(const SavedProperty& o) const {
    return name == o.name && value == o.value;
  }
};

struct FormControl {
  std::string class_name;
  std::string name;
  std::vector<SavedProperty> properties;
  int line = 0;
  bool operator==(const FormControl& o) const {
    return class_name == o.class_name && name == o.name &&
           properties == o.properties;
  }
};

struct FormDocument {
  std::vector<std::string> libraries;
  std::vector<int> library_lines;
  std::string name;
  std::vector<SavedProperty> properties;
  std::vector<FormControl> controls;
  bool operator==(const FormDocument& o) const {
    return libraries == o.libraries && name == o.name &&
           properties == o.properties && controls == o.controls;
  }
};

// Parses a whole form file. On failure returns false with *error as
// "line N: what is wrong" (N from 1) and *out unspecified.
[[nodiscard]] bool ReadForm(std::string_view text, FormDocument* out,
                            std::string* error);

// The document as ReadForm reads it back, indented by block.
std::string WriteForm(const FormDocument& doc);

}  // namespace host

#endif  // HOST_FORM_FILE_H
