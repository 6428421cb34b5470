// index_judge.h - whether an index is in step with its data file: it holds
// one key for every record (deleted ones too), each naming a record that
// holds it now, no record named twice. An index that keeps every rule of
// its format can still be out of date: built before records were added,
// or over another numbering (a pack without its rebuild).
//
// Written over EngineCall alone (the engine started by the caller), so the
// tools that link the engine by either road share it.
#ifndef TOOLS_LAIDB_INDEX_JUDGE_H
#define TOOLS_LAIDB_INDEX_JUDGE_H

#include <cstdint>
#include <string>

namespace laidb {

struct Judgement {
  uint16_t status = 0;  // an engine status when the files could not be read
  std::string fault;    // why the index is out of date; empty when in step
};

// Opens both files for reading, shared, walks the index and builds the key
// of every record it names.
Judgement JudgeIndexAgainstData(const std::string& index,
                                const std::string& data);

}  // namespace laidb

#endif  // TOOLS_LAIDB_INDEX_JUDGE_H
