// key_problems.h - what is wrong with a key expression the engine refused.
//
// The engine says only "does not compile" (240) or "too long" (221); this
// reads the expression again by the same grammar
//   expression = term { "+" term }
//   term       = [ UPPER ] primary
//   primary    = "(" expression ")" | FIELD | SUBSTR(FIELD, START, LENGTH)
// against the data file's fields and names the first fault it meets: an
// unknown field, a name too long, a SUBSTR beyond its field, more than one
// field in an integer key, a key longer than 64 bytes, and so on.
#ifndef TOOLS_LAIDB_KEY_PROBLEMS_H
#define TOOLS_LAIDB_KEY_PROBLEMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"

namespace laidb {

// The message for the engine's status of a refused create (request 20) of
// an index with this expression and these key flags.
std::string KeyProblem(const std::string& expression, uint16_t flags,
                       const std::vector<FieldDescriptor>& fields,
                       uint16_t status);

}  // namespace laidb

#endif  // TOOLS_LAIDB_KEY_PROBLEMS_H
