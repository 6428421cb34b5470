// label_data.h - LabelData, the 36-byte data block of one Label3D control,
// the label's property indices, and where each property lives.
//
// The host owns the block and hands it over zero-filled; the label writes
// the creation values at window creation (LabelCreationValues). WaveFile is
// the only field the host itself reads and writes (its record's flags say
// so); every other property reaches the label through the property messages
// and lives in the field that LabelFieldOf names.
//
// Invariant: the layout is packed, little-endian, and every offset is the
// one the records and saved forms rely on (checked below).
#ifndef CONTROLS_LABEL3D_LABEL_DATA_H
#define CONTROLS_LABEL3D_LABEL_DATA_H

#include <cstddef>
#include <cstdint>

#include "controls/interface/host_types.h"

#pragma pack(push, 1)
struct LabelData {
  HostString wave_file;      // path of the wave file, host-owned string
  int16_t wave_style;        // 0 synchronous, 1 asynchronous, 2 repeat
  int16_t width;             // width used for drawing, pixels
  int16_t height;            // height used for drawing, pixels
  int16_t wave_enabled;      // true/false
  int16_t raised;            // true/false
  int16_t align_hor;         // 0 left, 1 centre, 2 right
  int16_t wave_loop;         // kept and saved; playing does not use it
  int16_t text_shadow;       // true/false
  int16_t border;            // true/false
  int16_t border_width;      // bevel lines; 0 none, negative none
  int16_t align_vert;        // 0 top, 1 centre, 2 bottom
  uint32_t text_shadow_col;  // colour of the caption's shadow
  uint16_t font;             // 16-bit font handle set by the host, 0 default
  HostString caption;        // the label's own string, 0 for none
};
#pragma pack(pop)

static_assert(sizeof(LabelData) == 36);
static_assert(offsetof(LabelData, wave_style) == 4);
static_assert(offsetof(LabelData, width) == 6);
static_assert(offsetof(LabelData, height) == 8);
static_assert(offsetof(LabelData, wave_enabled) == 10);
static_assert(offsetof(LabelData, raised) == 12);
static_assert(offsetof(LabelData, align_hor) == 14);
static_assert(offsetof(LabelData, wave_loop) == 16);
static_assert(offsetof(LabelData, text_shadow) == 18);
static_assert(offsetof(LabelData, border) == 20);
static_assert(offsetof(LabelData, border_width) == 22);
static_assert(offsetof(LabelData, align_vert) == 24);
static_assert(offsetof(LabelData, text_shadow_col) == 26);
static_assert(offsetof(LabelData, font) == 30);
static_assert(offsetof(LabelData, caption) == 32);

// The creation values: every field but the two strings, which stay as the
// host gave them (0).
void LabelCreationValues(LabelData& d);

// Positions in the label's PropertyList.
enum LabelProperty : uint16_t {
  kLabelCaption = 0,
  kLabelCtlName = 1,
  kLabelBackColor = 2,
  kLabelForeColor = 3,
  kLabelLeft = 4,
  kLabelTop = 5,
  kLabelFontName = 6,  // 6 to 11: font name, bold, italic, strike, under, size
  kLabelFontSize = 11,
  kLabelHeight = 12,
  kLabelWidth = 13,
  kLabelRaised = 14,
  kLabelTextShadow = 15,
  kLabelTextShadowCol = 16,
  kLabelAlignHor = 17,
  kLabelBorder = 18,
  kLabelBorderWidth = 19,
  kLabelAlignVert = 20,
  kLabelWaveFile = 21,
  kLabelWaveStyle = 22,
  kLabelWaveLoop = 23,
  kLabelWaveEnabled = 24,
  kLabelVersion = 25,
  kLabelPropertyCount = 26
};

inline constexpr int16_t kLabelVersionValue = 100;

// The field of a property kept in LabelData and reached by the property
// messages: its offset and width in bytes (2, or 4 for TextShadowCol), and
// whether a write repaints. width 0: the property is not such a field
// (standard properties, WaveFile, Version).
struct LabelField {
  uint8_t offset;
  uint8_t width;
  bool repaints;
};
LabelField LabelFieldOf(uint16_t property);

// Reads and writes a field of a data block (width 2 sign-extends; a write
// keeps the low 16 bits, or all 32 for a 4-byte field).
int32_t ReadLabelField(const LabelData& d, const LabelField& f);
void WriteLabelField(LabelData& d, const LabelField& f, int32_t value);

#endif  // CONTROLS_LABEL3D_LABEL_DATA_H
