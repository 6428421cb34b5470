// btree_fixture.h - what the tree's tests share: an index set up by hand
// over a file of its own (a header image and an IndexState, no data file
// needed), keys of every kind, raw block access and the whole-file check.
#ifndef TESTING_BTREE_FIXTURE_H
#define TESTING_BTREE_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/index/btree.h"
#include "engine/index/index_check.h"
#include "engine/index/index_format.h"
#include "engine/index/index_state.h"
#include "testing/engine_fixture.h"

namespace tree_testing {

namespace ix = engine::ix;
using Bytes = std::vector<uint8_t>;

// Unique signed long-integer keys: the index most of the tree's tests use.
inline constexpr uint16_t kLongUnique = KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED;

// A key definition: flags and the bytes the key parts produce.
struct KeyKind {
  const char* name;
  uint16_t flags;  // without KEY_COLLATED; a table adds it
  uint32_t body;
};

// Block 0 of a new index: one key part producing body bytes.
inline Bytes MakeHeader(uint16_t flags, uint32_t body,
                        const uint8_t* table = nullptr) {
  Bytes h(ix::kBlockSize, 0);
  const uint32_t length = body + ((flags & KEY_UNIQUE) ? 0 : 2);
  h[ix::kSignatureOffset] = ix::kSignature;
  ix::SetNextBlock(h.data(), 1);
  h[ix::kKeyLengthOffset] = static_cast<uint8_t>(length);
  h[ix::kKeysPerNodeOffset] = ix::CapacityFor(length);
  if (table != nullptr) {
    flags |= KEY_COLLATED;
    ix::Put16(h.data() + ix::kCodePageOffset, 437);
    ix::Put16(h.data() + ix::kCountryOffset, 1);
    ix::Put16(h.data() + ix::kCollateSizeOffset, 256);
    std::memcpy(h.data() + ix::kCollateTableOffset, table, 256);
  }
  ix::Put16(h.data() + ix::kKeyFlagsOffset, flags);
  std::memcpy(h.data() + ix::kExpressionOffset, "CODE", 4);
  h[ix::kPartCountOffset] = 1;
  const bool integer = (flags & (KEY_SHORT_INT | KEY_LONG_INT)) != 0;
  h[ix::kPartsOffset] = integer ? 'B' : 'C';
  h[ix::kPartsOffset + 1] = static_cast<uint8_t>(body);
  if (integer) h[ix::kIntegerWidthOffset] = static_cast<uint8_t>(body);
  return h;
}

// The body of an integer key of body bytes (little-endian, two's complement)
// followed by the enumerator, high byte first, when the index is not unique.
inline Bytes IntKey(int64_t value, uint32_t body, bool unique,
                    uint16_t enumerator = 0) {
  Bytes key;
  for (uint32_t i = 0; i < body; ++i) {
    key.push_back(
        static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
  }
  if (!unique) {
    key.push_back(static_cast<uint8_t>(enumerator >> 8));
    key.push_back(static_cast<uint8_t>(enumerator));
  }
  return key;
}

class TreeTest : public testing_support::EngineTest {
 protected:
  void TearDown() override {
    CloseIndex();
    EngineTest::TearDown();
  }

  // Writes a new index file with header and opens it read-write, deny none.
  void OpenIndex(const Bytes& header, const std::string& name = "T.IX") {
    testing_support::WriteFileBytes(name, header);
    index_ = std::make_unique<engine::IndexState>();
    ASSERT_EQ(engine::FileOpen(name.c_str(), OPEN_READ_WRITE | SHARE_DENY_NONE,
                               &index_->handle),
              0);
    std::memcpy(index_->header, header.data(), ix::kBlockSize);
    name_ = name;
  }
  void OpenIndex(uint16_t flags, uint32_t body,
                 const uint8_t* table = nullptr) {
    OpenIndex(MakeHeader(flags, body, table));
  }
  // A second state over the same file, with the header as it is on disk.
  std::unique_ptr<engine::IndexState> OpenAgain() {
    auto other = std::make_unique<engine::IndexState>();
    EXPECT_EQ(engine::FileOpen(name_.c_str(), OPEN_READ_WRITE | SHARE_DENY_NONE,
                               &other->handle),
              0);
    const Bytes h = ReadBlock(0);
    std::memcpy(other->header, h.data(), ix::kBlockSize);
    return other;
  }
  void CloseIndex() {
    if (index_ != nullptr) {
      (void)engine::FileClose(index_->handle);
      index_.reset();
    }
  }

  engine::IndexState& index() { return *index_; }
  const uint8_t* header() { return index_->header; }
  // A copy of the header as the open state holds it.
  Bytes HeaderImage() { return Bytes(header(), header() + ix::kBlockSize); }
  uint32_t L() { return ix::KeyLength(index_->header); }
  uint32_t K() { return ix::KeysPerNode(index_->header); }
  uint32_t KeyCount() { return ix::KeyCount(index_->header); }
  uint16_t Root() { return ix::Root(index_->header); }
  uint16_t FreeHead() { return ix::FreeHead(index_->header); }
  uint16_t NextBlock() { return ix::NextBlock(index_->header); }

  // Unique long-integer keys (the most common index in these tests).
  static Bytes Long(int64_t v) { return IntKey(v, 4, true); }
  engine::Status Store(const Bytes& key, uint32_t recno) {
    return engine::TreeInsert(*index_, key.data(), recno);
  }
  // Stores the long keys from to to, key v with record number v + 1000.
  void StoreRange(int32_t from, int32_t to) {
    for (int32_t v = from; v <= to; ++v) {
      ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v) + 1000), 0) << v;
    }
  }
  engine::Status Remove(const Bytes& key) {
    return engine::TreeDelete(*index_, key.data());
  }
  engine::Status Find(const Bytes& key) {
    return engine::TreeFind(*index_, key.data());
  }
  Bytes CurrentKey() {
    return Bytes(index_->current_key, index_->current_key + L());
  }
  // The current key read as a little-endian signed 32-bit number.
  int32_t CurrentLong() {
    return static_cast<int32_t>(ix::Get16(index_->current_key) |
                                (ix::Get16(index_->current_key + 2) << 16));
  }

  // Block n of the file as it is on disk.
  Bytes ReadBlock(uint16_t n) {
    const Bytes file = testing_support::ReadFileBytes(name_);
    const size_t at = static_cast<size_t>(n) * ix::kBlockSize;
    if (file.size() < at + ix::kBlockSize) return {};
    return Bytes(file.begin() + at, file.begin() + at + ix::kBlockSize);
  }
  void WriteBlock(uint16_t n, const Bytes& block) {
    ASSERT_EQ(block.size(), ix::kBlockSize);
    ASSERT_EQ(engine::FileWriteAt(index_->handle, n * ix::kBlockSize,
                                  block.data(), ix::kBlockSize),
              0);
  }
  size_t FileSize() { return testing_support::ReadFileBytes(name_).size(); }

  // Entry count and keys of a node on disk, as long integers.
  std::vector<int32_t> NodeLongs(uint16_t n) {
    const Bytes b = ReadBlock(n);
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < ix::EntryCount(b.data()); ++i) {
      const uint8_t* k = ix::EntryKey(b.data(), L(), i);
      keys.push_back(
          static_cast<int32_t>(ix::Get16(k) | (ix::Get16(k + 2) << 16)));
    }
    return keys;
  }
  uint16_t ChildOf(uint16_t n, uint32_t i) {
    return ix::Child(ReadBlock(n).data(), L(), i);
  }

  // The whole-file check over the open index; the fault is shown on failure.
  ::testing::AssertionResult Sound() {
    engine::IndexCheckReport report{};
    const engine::Status status = engine::CheckIndex(*index_, &report);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "check status " << status << ": " << report.fault;
  }

  std::unique_ptr<engine::IndexState> index_;
  std::string name_;
};

}  // namespace tree_testing

#endif  // TESTING_BTREE_FIXTURE_H
