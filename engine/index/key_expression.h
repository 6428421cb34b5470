// key_expression.h - the compiler of key expressions: text naming the fields
// of a data file, turned into the key parts stored in an index header.
//
// Language: expression = term { "+" term }; term = [ UPPER ] primary;
// primary = "(" expression ")" | field | SUBSTR(field, start, length).
// The compiler keeps the scanning quirks of the stored format, which decide
// what existing expressions mean:
//  - the symbol table has 18 rows, the keywords SUBSTR and UPPER first, one
//    row per distinct field; names are looked up newest row first, comparing
//    10 NUL-padded bytes exactly, so a field named like a keyword is never
//    reached and at most 16 distinct fields fit;
//  - a name is a letter followed by letters, digits and '_', 10 at most;
//  - SUBSTR is read character by character: the character after the keyword,
//    the one after the start and the one after the length are skipped
//    unchecked; the comma after the field must lie within 4 characters;
//  - the parse ends at the first token that cannot continue an expression;
//    what follows is not examined.
// Reading never goes past the text's terminator: characters beyond it read
// as NUL, as the zero bytes after the text in the header would.
#ifndef ENGINE_INDEX_KEY_EXPRESSION_H
#define ENGINE_INDEX_KEY_EXPRESSION_H

#include <cstdint>

#include "engine/core/engine_call.h"
#include "engine/core/status.h"
#include "engine/index/index_format.h"

namespace engine {

// The compiled form: parts as they lie in the header from 0x0A2 (16 slots of
// 4 bytes; for an integer key the byte after the single part holds its
// field's width) and the sum of the part lengths, before any enumerator.
struct CompiledKey {
  uint8_t part_count;
  uint8_t parts[ix::kMaxParts * ix::kPartSize];
  uint32_t length;
};

// Compiles text (NUL-terminated; only the first kMaxExpression characters
// are read) under key_flags (only KEY_SHORT_INT and KEY_LONG_INT matter)
// against fields, the data file's field_count descriptors in record order.
// 0 with *out filled, or 240 (ERR_KEY_EXPRESSION) for any failure; *out is
// then not to be used.
[[nodiscard]] Status CompileKeyExpression(const char* text, uint16_t key_flags,
                                          const FieldDescriptor* fields,
                                          uint16_t field_count,
                                          CompiledKey* out);

}  // namespace engine

#endif  // ENGINE_INDEX_KEY_EXPRESSION_H
