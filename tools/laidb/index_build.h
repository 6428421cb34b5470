// index_build.h - filling an empty index with the keys of every record of
// its data file, the way laidb does it when the engine's rebuild (request
// 67) refuses for its memory budget.
//
// The result is the tree the rebuild makes: every record's key (deleted
// records included), equal keys of a non-unique index numbered 0, 1, 2, ...
// in record order, leaves of K keys from block 1 on whose last keys are
// moved up level by level, so that every node but the root holds K - 1
// keys. The keys are built by the engine (request 47), sorted here in the
// engine's key order, and the nodes written through the file requests. What
// it needs is bounded by the index file's own limit of 65,535 blocks: its
// keys (at most about 25 MB), their sort forms and numbers, and 32 MB of
// nodes.
#ifndef TOOLS_LAIDB_INDEX_BUILD_H
#define TOOLS_LAIDB_INDEX_BUILD_H

#include <cstdint>
#include <string>

#include "tools/laidb/engine_client.h"
#include "tools/laidb/file_headers.h"
#include "tools/laidb/progress.h"

namespace laidb {

// Why keys cannot all be stored: equal keys in a unique index, or more
// equal keys than the two-byte number that tells them apart can count.
inline constexpr char kSameKeyUnique[] =
    "two records give the same key, and the index is unique";
inline constexpr char kSameKeyTooOften[] =
    "more than 65,536 records give the same key (a non-unique index tells "
    "equal keys apart by a 16-bit number)";

// The most blocks an index file holds (block 0, the header, included).
inline constexpr uint32_t kMostIndexBlocks = 65535;

// The blocks (header included) of the tree a rebuild makes of keys keys,
// keys_per_node to a node.
uint64_t BlocksOfRebuiltTree(uint64_t keys, uint32_t keys_per_node);

// Fills index, open against data and empty, with the keys of every record
// of data, then closes it; header is its header as read before it was
// opened, shown the name messages give it, *keys gets the number of keys.
// false, reported, when a read or write fails, when two records give equal keys
// in a unique index, or when the tree would need more blocks than an index file
// holds (then nothing is written).
bool BuildIndex(DataFile& data, IndexFile& index, const IndexHeader& header,
                const std::string& shown, Progress* progress, uint32_t* keys);

}  // namespace laidb

#endif  // TOOLS_LAIDB_INDEX_BUILD_H
