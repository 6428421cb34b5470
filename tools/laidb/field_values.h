// field_values.h - a field's bytes in a record as text, and text back into
// a field's bytes, by the field's type letter:
//   C, M      text in the file's code page, trailing blanks dropped;
//   N, F      a number, right-aligned, with exactly the declared decimals;
//   D         YYYYMMDD, a day of the calendar, or blank;
//   L         one of T F Y N ? (or blank);
//   B of 2 or 4 bytes   a signed little-endian integer, in decimal;
//   any other letter or length   the raw bytes in hexadecimal.
// Text is UTF-8 on the outside. A conversion that does not fit the field
// fails with a message that says why.
#ifndef TOOLS_LAIDB_FIELD_VALUES_H
#define TOOLS_LAIDB_FIELD_VALUES_H

#include <cstdint>
#include <string>

#include "engine/core/engine_call.h"
#include "tools/laidb/code_pages.h"

namespace laidb {

std::string FieldText(const FieldDescriptor& field, const uint8_t* bytes,
                      const CodePage* page);

// text with its control characters as escapes (\n, \t, \xNN), so that it
// shows whole on one line.
std::string Escaped(const std::string& text);

// A field's name as UTF-8 text (a name may hold bytes above 0x7F when
// another program wrote the file).
std::string FieldTitle(const FieldDescriptor& field, const CodePage* page);

// Fills field.length bytes at out from text; false with *problem set.
bool FieldBytes(const FieldDescriptor& field, const std::string& text,
                const CodePage* page, uint8_t* out, std::string* problem);

}  // namespace laidb

#endif  // TOOLS_LAIDB_FIELD_VALUES_H
