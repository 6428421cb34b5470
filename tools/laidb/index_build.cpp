// index_build.cpp - BuildIndex: the keys collected and sorted, the leaves
// filled, the upper levels built by moving each node's last key up, the
// nodes and the header written.
#include "tools/laidb/index_build.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace laidb {
namespace {

constexpr uint32_t kBlock = kIndexBlock;
// Blocks written by one file request (its count is 16-bit).
constexpr uint32_t kBlocksPerWrite = 65535 / kBlock;

// The engine's key order made plain: each key turned into a form that
// compares as unsigned bytes, left to right, exactly as the engine compares
// the keys (the first of the character, 16-bit and 32-bit bits that is set
// decides): a collated key's weights, an integer's bytes most significant
// first with the sign bit turned over when signed, the enumerator last.
struct SortForm {
  uint32_t length;
  uint16_t flags;
  const uint8_t* weights;  // the collate table, or null

  bool unique() const { return (flags & KEY_UNIQUE) != 0; }
  // The form's length: that of the key, or 0 when every key is equal.
  uint32_t size() const {
    return flags & (KEY_CHARACTER | KEY_SHORT_INT | KEY_LONG_INT) ? length : 0;
  }
  // The bytes of the form that tell keys apart before their enumerators.
  uint32_t body() const {
    return unique() || size() == 0 ? size() : size() - 2;
  }

  void Make(const uint8_t* key, uint8_t* form) const {
    if (flags & KEY_CHARACTER) {
      if (weights == nullptr) {
        std::memcpy(form, key, length);
        return;
      }
      for (uint32_t i = 0; i < body(); ++i) form[i] = weights[key[i]];
    } else if (flags & (KEY_SHORT_INT | KEY_LONG_INT)) {
      const uint32_t width = flags & KEY_SHORT_INT ? 2 : 4;
      for (uint32_t i = 0; i < width; ++i) form[i] = key[width - 1 - i];
      if (flags & KEY_SIGNED) form[0] ^= 0x80;
    }
    if (!unique() && size() != 0)
      std::memcpy(form + length - 2, key + length - 2, 2);
  }
};

// A key in the sort: the 8 form bytes after the prefix all forms share,
// most significant first, and the key's number.
struct Item {
  uint64_t head;
  uint32_t index;
};

// The nodes of the tree in memory, block b at b x 512.
class Tree {
 public:
  Tree(uint32_t length, uint32_t per_node)
      : length_(length), entry_(length + 5), per_node_(per_node) {}

  uint32_t size() const {
    return static_cast<uint32_t>(bytes_.size() / kBlock);
  }
  const uint8_t* data() const { return bytes_.data(); }

  // Appends an empty node; its block number.
  uint32_t Add() {
    bytes_.resize(bytes_.size() + kBlock, 0);
    return size() - 1;
  }
  uint8_t* Node(uint32_t block) { return bytes_.data() + block * kBlock; }
  uint8_t* Entry(uint32_t block, uint32_t i) {
    return Node(block) + 3 + i * entry_;
  }
  // The child before entry i (i = count: after the last entry).
  uint8_t* ChildBefore(uint32_t block, uint32_t i) {
    return i == 0 ? Node(block) + 1 : Entry(block, i - 1) + length_ + 3;
  }
  static uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  static void SetWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }

  // Fills the leaves with the sorted keys; returns the last leaf's block.
  uint32_t Leaves(const std::vector<uint8_t>& keys,
                  const std::vector<uint32_t>& recnos) {
    uint32_t block = 0;
    const size_t count = recnos.size();
    for (size_t i = 0; i < count; ++i) {
      const uint32_t at = static_cast<uint32_t>(i % per_node_);
      if (at == 0) block = Add();
      uint8_t* e = Entry(block, at);
      std::memcpy(e, keys.data() + i * length_, length_);
      e[length_] = static_cast<uint8_t>(recnos[i]);
      e[length_ + 1] = static_cast<uint8_t>(recnos[i] >> 8);
      e[length_ + 2] = static_cast<uint8_t>(recnos[i] >> 16);
      Node(block)[0] = static_cast<uint8_t>(at + 1);
    }
    return block;
  }

  // One level above the nodes first to last; its last node's block.
  uint32_t LevelAbove(uint32_t first, uint32_t last) {
    uint32_t node = Add();
    std::vector<uint8_t> moved(entry_);
    for (uint32_t c = first; c <= last; ++c) {
      uint8_t& count = Node(c)[0];
      if (count == 0) continue;
      --count;
      uint8_t* e = Entry(c, count);
      std::memcpy(moved.data(), e, length_ + 3);
      std::memset(e, 0, Node(c) + kBlock - e);
      const uint32_t before = count > 0 ? c : Word(Node(c) + 1);
      if (Node(node)[0] == per_node_) {
        SetWord(ChildBefore(node, per_node_), node + 1);
        node = Add();
      }
      const uint32_t at = Node(node)[0];
      SetWord(ChildBefore(node, at), before);
      std::memcpy(Entry(node, at), moved.data(), length_ + 3);
      Node(node)[0] = static_cast<uint8_t>(at + 1);
    }
    return node;
  }

 private:
  uint32_t length_, entry_, per_node_;
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kBlock, 0);  // block 0
};

std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

uint64_t BlocksOfRebuiltTree(uint64_t keys, uint32_t keys_per_node) {
  if (keys == 0) return 1;
  uint64_t level = (keys + keys_per_node - 1) / keys_per_node, blocks = 1;
  for (;;) {
    blocks += level;
    if (level <= 1) return blocks;
    level = (level + keys_per_node - 1) / keys_per_node;
  }
}

bool BuildIndex(DataFile& data, IndexFile& index, const IndexHeader& header,
                const std::string& shown, Progress* progress, uint32_t* keys) {
  const std::string name = index.name();
  const uint32_t count = data.report().reccount;
  const uint64_t blocks = BlocksOfRebuiltTree(count, header.keys_per_node);
  if (blocks > kMostIndexBlocks)
    return Complain(shown, "cannot be rebuilt: " + Thousands(count) +
                               " keys of " + std::to_string(header.key_length) +
                               " bytes need " + Thousands(blocks) +
                               " blocks, and an index file holds at most " +
                               Thousands(kMostIndexBlocks) + " (" +
                               std::to_string(header.keys_per_node - 1) +
                               " keys to a block as a rebuild fills them; the "
                               "engine's rebuild stops sooner, at its memory "
                               "budget, and laidb's own build goes on to the "
                               "file's limit)");
  const SortForm order{header.key_length, header.flags,
                       header.flags & KEY_COLLATED ? header.collate : nullptr};

  // Every record's key, built by the engine.
  const uint32_t length = header.key_length;
  std::vector<uint8_t> built(size_t{count} * length);
  std::vector<uint8_t> record;
  for (uint32_t n = 1; n <= count; ++n) {
    if (!data.ReadRecord(n, &record)) return false;
    AccessPack build{};
    build.func = OP_BUILD_KEY;
    build.handle = index.handle();
    build.recbuffer = record.data();
    uint8_t key[64];
    build.keybuffer = key;
    if (EngineCall(&build) != 0)
      return Complain(
          shown, "record " + std::to_string(n) + ": " + StatusText(build.stat));
    std::memcpy(built.data() + size_t{n - 1} * length, key, length);
    if (progress != nullptr && n % 4096 == 0)
      progress->Done(n, 2 * uint64_t{count});
  }

  // In key order; equal keys in record order.
  const uint32_t size = order.size();
  std::vector<uint8_t> forms(size_t{count} * size);
  for (uint32_t i = 0; i < count; ++i)
    order.Make(built.data() + size_t{i} * length,
               forms.data() + size_t{i} * size);
  auto form = [&](uint32_t i) { return forms.data() + size_t{i} * size; };
  uint32_t shared = size;
  for (uint32_t i = 1; i < count && shared > 0; ++i)
    while (shared > 0 && std::memcmp(form(0), form(i), shared) != 0) --shared;
  const uint32_t rest = size - std::min(size, shared + 8);
  std::vector<Item> items(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t head = 0;
    for (uint32_t b = 0; b < 8; ++b)
      head = head << 8 | (shared + b < size ? form(i)[shared + b] : 0);
    items[i] = {head, i};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    const int c = rest == 0 ? 0
                            : std::memcmp(form(a.index) + size - rest,
                                          form(b.index) + size - rest, rest);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  std::vector<uint8_t> keys_in_order(built.size());
  std::vector<uint32_t> recnos(count);
  uint16_t duplicate = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = items[i].index;
    uint8_t* out = keys_in_order.data() + size_t{i} * length;
    std::memcpy(out, built.data() + size_t{at} * length, length);
    recnos[i] = at + 1;
    const bool same = i > 0 && std::memcmp(form(at), form(items[i - 1].index),
                                           order.body()) == 0;
    if (same && order.unique())
      return Complain(shown, "cannot be rebuilt: records " +
                                 std::to_string(recnos[i - 1]) + " and " +
                                 std::to_string(recnos[i]) + ": " +
                                 kSameKeyUnique);
    if (same && duplicate == 0xFFFF)
      return Complain(shown,
                      std::string("cannot be rebuilt: ") + kSameKeyTooOften);
    duplicate = same ? static_cast<uint16_t>(duplicate + 1) : 0;
    if (!order.unique()) {
      out[length - 2] = static_cast<uint8_t>(duplicate >> 8);
      out[length - 1] = static_cast<uint8_t>(duplicate);
    }
  }
  forms = {};
  items = {};
  built = {};
  if (progress != nullptr)
    progress->Done(3 * uint64_t{count} / 2, 2 * uint64_t{count});

  Tree tree(length, header.keys_per_node);
  uint32_t root = 0;
  if (count > 0) {
    uint32_t first = 1, last = tree.Leaves(keys_in_order, recnos);
    keys_in_order = {};
    while (last > first) {
      const uint32_t next = tree.LevelAbove(first, last);
      first = last + 1;
      last = next;
    }
    root = last;
  }

  // The nodes, then the header's changing bytes, through the file
  // requests; the index is closed first so that the file may be opened
  // alone.
  if (!index.Close()) return false;
  RawFile file;
  if (!file.Open(name, true)) return false;
  for (uint32_t b = 1; b < tree.size(); b += kBlocksPerWrite) {
    const uint32_t n = std::min(kBlocksPerWrite, tree.size() - b);
    if (!file.WriteAt(b * kBlock, tree.data() + size_t{b} * kBlock,
                      static_cast<uint16_t>(n * kBlock)))
      return false;
  }
  uint8_t changing[24];
  uint16_t got = 0;
  if (!file.ReadAt(0, changing, sizeof changing, &got)) return false;
  Tree::SetWord(changing + 1, root);
  Tree::SetWord(changing + 3, count);
  changing[5] = static_cast<uint8_t>(count >> 16);
  Tree::SetWord(changing + 6, 0);
  Tree::SetWord(changing + 8, root + 1);
  if (!file.WriteAt(0, changing, sizeof changing)) return false;
  // The file ends after the root, whatever a refused rebuild left behind it
  // (a write of no bytes cuts the file there).
  if (!file.WriteAt(tree.size() * kBlock, changing, 0)) return false;
  if (progress != nullptr)
    progress->Done(2 * uint64_t{count}, 2 * uint64_t{count});
  *keys = count;
  return true;
}

}  // namespace laidb
