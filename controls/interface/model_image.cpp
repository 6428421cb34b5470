// model_image.cpp - appends records and texts to a library's data block.
#include "controls/interface/model_image.h"

#include <cstring>

namespace {
// One past the highest offset that fits a 16-bit reference (65535): a piece may end exactly here
// but cannot start here.
constexpr uint32_t kImageLimit = 65536;
}  // namespace

// The reserved word makes the first piece start at offset 2 and leaves 0 free to mean failure or
// the end of a list.
ModelImage::ModelImage() : bytes_(2, 0) {}

uint16_t ModelImage::AddBytes(const void* bytes, uint32_t count) {
  const uint32_t at = size();
  // The room left is found by subtraction because at + count could wrap in 32 bits; at is tested
  // first, so the subtraction cannot go below zero. At size 65530 a count of 6 fits and 7 fails.
  if (count == 0 || at >= kImageLimit || count > kImageLimit - at) return 0;
  const auto* p = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), p, p + count);
  return static_cast<uint16_t>(at);
}

uint16_t ModelImage::AddText(const char* text) {
  return AddBytes(text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

uint16_t ModelImage::AddEnumTexts(std::initializer_list<const char*> texts) {
  std::vector<uint8_t> all;
  // The + 1 copies each text's own terminating zero; the single zero pushed after the loop is the
  // empty text.
  for (const char* t : texts) all.insert(all.end(), t, t + std::strlen(t) + 1);
  all.push_back(0);
  return AddBytes(all.data(), static_cast<uint32_t>(all.size()));
}

uint16_t ModelImage::AddProperty(const PropertyInfo& info) {
  return AddBytes(&info, sizeof info);
}

uint16_t ModelImage::AddEvent(const EventInfo& info) {
  return AddBytes(&info, sizeof info);
}

uint16_t ModelImage::AddList(std::initializer_list<uint16_t> entries) {
  std::vector<uint8_t> all;
  for (uint16_t e : entries) {
    // Low byte first, written out by hand so the layout does not depend on the machine.
    all.push_back(static_cast<uint8_t>(e));
    all.push_back(static_cast<uint8_t>(e >> 8));
  }
  all.push_back(0);
  all.push_back(0);
  return AddBytes(all.data(), static_cast<uint32_t>(all.size()));
}

uint16_t ModelImage::ReserveList(uint16_t count) {
  // The extra word is the terminator, so ReserveList(2) appends 6 zero bytes.
  std::vector<uint8_t> zeros((count + 1u) * 2u, 0);
  return AddBytes(zeros.data(), static_cast<uint32_t>(zeros.size()));
}

void ModelImage::SetListEntry(uint16_t list, uint16_t position,
                              uint16_t entry) {
  const uint32_t at = list + 2u * position;
  // A list of 0 is what a failed ReserveList returned; filling it would overwrite the reserved
  // word.
  if (list == 0 || at + 2 > size()) return;
  bytes_[at] = static_cast<uint8_t>(entry);
  bytes_[at + 1] = static_cast<uint8_t>(entry >> 8);
}
