// model_image.h - builds the library's data: the block of bytes that holds a
// control's records and texts, addressed by 16-bit references.
//
// Records and texts are appended in the order the calls are made, so a
// library lays out its data by the order of its calls. Offset 0 holds a
// reserved zero word, so no reference is 0. References are known as soon as
// a piece is appended, which lets a list refer to records appended earlier
// and a record to texts appended earlier; a list may also be reserved first
// and filled later (ReserveList, SetListEntry).
//
// Invariant: size() <= 65536; an append that would pass it fails (returns
// 0) and leaves the image as it was.
#ifndef CONTROLS_INTERFACE_MODEL_IMAGE_H
#define CONTROLS_INTERFACE_MODEL_IMAGE_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "controls/interface/control_model.h"

class ModelImage {
 public:
  ModelImage();

  // Each returns the reference of what it appended, 0 when full.
  uint16_t AddText(const char* text);
  // Enumeration texts: the texts one after another, then an empty text.
  uint16_t AddEnumTexts(std::initializer_list<const char*> texts);
  uint16_t AddProperty(const PropertyInfo& info);
  uint16_t AddEvent(const EventInfo& info);
  // A list of entries; the terminating 0 is appended here.
  uint16_t AddList(std::initializer_list<uint16_t> entries);
  uint16_t ReserveList(uint16_t count);
  void SetListEntry(uint16_t list, uint16_t position, uint16_t entry);
  // Raw bytes (a test's damaged record, a parameter type list).
  uint16_t AddBytes(const void* bytes, uint32_t count);

  const uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

#endif  // CONTROLS_INTERFACE_MODEL_IMAGE_H
