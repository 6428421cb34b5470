// label_data.cpp - the creation values and the table of fields behind the
// label's property messages.
#include "controls/label3d/label_data.h"

#include <cstring>

// Expects a block whose two strings are already set or zero, since it does not touch them. True is
// stored as 1 in raised but as -1 in border, and the tests pin both values.
void LabelCreationValues(LabelData& d) {
  d.wave_style = 0;
  d.width = 50;
  d.height = 30;
  d.wave_enabled = 0;
  d.raised = 1;
  d.align_hor = 0;
  d.wave_loop = 0;
  d.text_shadow = 0;
  d.border = -1;
  d.border_width = 2;
  d.align_vert = 0;
  d.text_shadow_col = 0;
  d.font = 0;
}

namespace {

// The narrowing loses nothing, as the block is only 36 bytes long.
constexpr uint8_t Off(size_t o) { return static_cast<uint8_t>(o); }

// Indices 12 to 24; 21 (WaveFile) is the host's.
constexpr LabelField kFields[] = {
    {Off(offsetof(LabelData, height)), 2, true},           // 12 Height
    {Off(offsetof(LabelData, width)), 2, true},            // 13 Width
    {Off(offsetof(LabelData, raised)), 2, true},           // 14 Raised
    {Off(offsetof(LabelData, text_shadow)), 2, true},      // 15 TextShadow
    {Off(offsetof(LabelData, text_shadow_col)), 4, true},  // 16 TextShadowCol
    {Off(offsetof(LabelData, align_hor)), 2, true},        // 17 AlignHor
    {Off(offsetof(LabelData, border)), 2, true},           // 18 Border
    {Off(offsetof(LabelData, border_width)), 2, true},     // 19 BorderWidth
    {Off(offsetof(LabelData, align_vert)), 2, true},       // 20 AlignVert
    {0, 0, false},                                         // 21 WaveFile
    {Off(offsetof(LabelData, wave_style)), 2, false},      // 22 WaveStyle
    {Off(offsetof(LabelData, wave_loop)), 2, false},       // 23 WaveLoop
    {Off(offsetof(LabelData, wave_enabled)), 2, false},    // 24 WaveEnabled
};

}  // namespace

LabelField LabelFieldOf(uint16_t property) {
  if (property < kLabelHeight || property > kLabelWaveEnabled)
    return {0, 0, false};
  return kFields[property - kLabelHeight];
}

int32_t ReadLabelField(const LabelData& d, const LabelField& f) {
  // The fields are packed, with text_shadow_col at offset 26, so they are copied bytewise rather
  // than read through a possibly misaligned pointer.
  const auto* p = reinterpret_cast<const uint8_t*>(&d) + f.offset;
  if (f.width == 4) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // A descriptor of width 0 would also arrive here and give the first two bytes of wave_file, so
  // the width has to be checked beforehand.
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void WriteLabelField(LabelData& d, const LabelField& f, int32_t value) {
  auto* p = reinterpret_cast<uint8_t*>(&d) + f.offset;
  if (f.width == 4) {
    std::memcpy(p, &value, 4);
  } else if (f.width == 2) {
    const auto v = static_cast<int16_t>(value);
    std::memcpy(p, &v, 2);
  }
}
