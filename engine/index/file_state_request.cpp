// file_state_request.cpp - requests 13 and 23: the state report of an open
// file. Either code reports whichever kind the handle names, so the request
// lives with the indexes, the layer that sees both kinds.
#include "engine/core/engine_state.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/index/index_state.h"

namespace engine {

uint16_t RequestStatFile(void* pack) {
  auto* p = static_cast<StatDataPack*>(pack);
  FileControlBlock* block = OpenFile(p->handle);
  if (block == nullptr) return FailPack(pack, ERR_HANDLE_NOT_OPEN);
  if (block->kind == kKindData) {
    ReportDataFile(*reinterpret_cast<const DataFileState*>(block), p);
  } else {
    ReportIndexFile(*reinterpret_cast<const IndexState*>(block),
                    static_cast<StatIndexPack*>(pack));
  }
  return 0;
}

}  // namespace engine
