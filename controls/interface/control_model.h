// control_model.h - the records by which a control library describes its
// control to the host: ControlModel, PropertyInfo, EventInfo, the property
// and event lists, the enumeration texts, and the two records that property
// and method messages address (ArrayPropertyRecord, MethodParameters).
//
// The library's data. Every record but the ControlModel, and every text the
// records name, lies in one block of bytes that the library hands to
// HostRegisterModel with its size (at most 65536 bytes). A reference is a
// 16-bit offset into that block; 0 means none, so nothing referable lies at
// offset 0. Texts are zero-terminated, one byte a character. Integers are
// little-endian. model_image.h builds such a block.
//
// Layout on this machine: records are packed (no padding) and keep every
// field in order. The one native address, the control procedure in
// ControlModel, is 8 bytes, so the model is 36 bytes and its fields after
// the procedure sit 4 bytes further on than in a 32-bit build. The value of
// an ArrayPropertyRecord is pointer-wide for the same reason (it may carry
// the address of a text). Every offset is checked below.
//
// What the host checks when a model is registered (and refuses, with a
// message naming the fault, when one fails): the version is 0x0100; every
// reference and every record it reaches lies wholly inside the data; every
// text ends inside the data; the lists end with 0 inside the data; a
// standard entry names a standard number 0 to 25 (events 0 to 11); a
// property's type is 1 to 6; a data-block offset plus the value's width fits
// the model's data block; the enumeration texts end (with an empty text)
// inside the data (a value without a text is shown as its number); an
// indexed property is reached through the property messages, never the
// data block; names are not empty.
#ifndef CONTROLS_INTERFACE_CONTROL_MODEL_H
#define CONTROLS_INTERFACE_CONTROL_MODEL_H

#include <cstddef>
#include <cstdint>

#include "controls/interface/host_types.h"

#pragma pack(push, 1)

// The record handed to HostRegisterModel.
struct ControlModel {
  uint16_t version;          // host version written for: 0x0100
  uint32_t model_flags;      // kept, not interpreted by this host
  ControlProc procedure;     // the control procedure
  uint16_t class_style;      // window-class style of the control's window
  uint32_t window_style;     // window style of the control's window
  uint16_t data_size;        // bytes of the per-control data block
  uint16_t picture;          // resource number of the toolbox picture
  uint16_t default_name;     // ref: name given to new controls
  uint16_t class_name;       // ref: the control's class name
  uint16_t base_class;       // ref: platform window class built upon
  uint16_t property_list;    // ref: PropertyList
  uint16_t event_list;       // ref: EventList
  uint8_t default_property;  // index in the PropertyList
  uint8_t default_event;     // index in the EventList
};

struct PropertyInfo {
  uint16_t name;          // ref: the property's name
  uint32_t flags;         // type in bits 0-7, kProp* bits
  uint8_t data_offset;    // offset in the data block (0x200 / 0x2000)
  uint8_t reserved1;      // 0
  int32_t default_value;  // 0 in the known controls
  uint16_t enum_texts;    // ref: enumeration texts, 0 for none
  uint8_t enum_largest;   // largest enumeration value
  uint8_t reserved2;      // 0
};

struct EventInfo {
  uint16_t name;         // ref: the event's name
  uint16_t param_count;  // number of parameters
  uint16_t param_words;  // 16-bit words the parameters take
  uint16_t param_types;  // ref: list of parameter types, 0 for none
  uint16_t profile;      // ref: parameter profile text, 0 for none
  uint32_t flags;        // event flags
};

// The record that the second parameter of a property message addresses for
// an indexed property (and that a control builds to read or write one of its
// own indexed properties through the host).
//  - value: read into it or written from it. Numbers are sign-extended to
//    the full width; a text goes out (get) as a HostString, which the reader
//    then owns, and comes in (set) as the address of the text.
//  - reserved: neither read nor written by the host.
//  - index: the element, signed; the control checks it (381 when outside).
struct ArrayPropertyRecord {
  intptr_t value;
  uint32_t reserved;
  int32_t index;
};

// The block that the second parameter of HM_METHOD addresses: count is the
// number of 32-bit words of the block, count included (one argument: 2);
// then one 32-bit value per argument, texts as HostStrings that the host
// owns and frees after the call, numbers signed.
inline constexpr int kMethodArgsMax = 8;
struct MethodParameters {
  int32_t count;
  int32_t args[kMethodArgsMax];
};

#pragma pack(pop)

static_assert(sizeof(ControlModel) == 36);
static_assert(offsetof(ControlModel, model_flags) == 2);
static_assert(offsetof(ControlModel, procedure) == 6);
static_assert(offsetof(ControlModel, class_style) == 14);
static_assert(offsetof(ControlModel, window_style) == 16);
static_assert(offsetof(ControlModel, data_size) == 20);
static_assert(offsetof(ControlModel, picture) == 22);
static_assert(offsetof(ControlModel, default_name) == 24);
static_assert(offsetof(ControlModel, class_name) == 26);
static_assert(offsetof(ControlModel, base_class) == 28);
static_assert(offsetof(ControlModel, property_list) == 30);
static_assert(offsetof(ControlModel, event_list) == 32);
static_assert(offsetof(ControlModel, default_property) == 34);
static_assert(offsetof(ControlModel, default_event) == 35);

static_assert(sizeof(PropertyInfo) == 16);
static_assert(offsetof(PropertyInfo, flags) == 2);
static_assert(offsetof(PropertyInfo, data_offset) == 6);
static_assert(offsetof(PropertyInfo, default_value) == 8);
static_assert(offsetof(PropertyInfo, enum_texts) == 12);
static_assert(offsetof(PropertyInfo, enum_largest) == 14);

static_assert(sizeof(EventInfo) == 14);
static_assert(offsetof(EventInfo, param_count) == 2);
static_assert(offsetof(EventInfo, param_words) == 4);
static_assert(offsetof(EventInfo, param_types) == 6);
static_assert(offsetof(EventInfo, profile) == 8);
static_assert(offsetof(EventInfo, flags) == 10);

static_assert(sizeof(ArrayPropertyRecord) == 16);
static_assert(offsetof(ArrayPropertyRecord, reserved) == 8);
static_assert(offsetof(ArrayPropertyRecord, index) == 12);

static_assert(offsetof(MethodParameters, args) == 4);

inline constexpr uint16_t kModelVersion = 0x0100;

// ---- Property flags ---------------------------------------------------------

// Value types (bits 0-7) and how each travels:
//  1 text: a HostString in the data block; the address of the text in a set
//    message; a new HostString owned by the reader in a get;
//  2 16-bit signed integer; 3 32-bit integer; 4 true/false (16 bits,
//    nonzero true; the host reads back -1 or 0); 5 colour (32 bits, see
//    below); 6 enumerated (16 bits, 0 to the record's largest value).
//  In a get, the host hands a zeroed 32-bit value; a 16-bit type needs only
//  its low 16 bits written, which the host sign-extends.
inline constexpr uint32_t kPropTypeMask = 0xFF;
inline constexpr uint32_t kTypeText = 1;
inline constexpr uint32_t kTypeShort = 2;
inline constexpr uint32_t kTypeLong = 3;
inline constexpr uint32_t kTypeBool = 4;
inline constexpr uint32_t kTypeColor = 5;
inline constexpr uint32_t kTypeEnum = 6;

inline constexpr uint32_t kPropIndexed = 0x100;     // ArrayPropertyRecord
inline constexpr uint32_t kPropSetData = 0x200;     // host writes data block
inline constexpr uint32_t kPropSetMessage = 0x400;  // host sends HM_SETPROPERTY
inline constexpr uint32_t kPropNoDesign = 0x800;    // not listed at design time
inline constexpr uint32_t kPropNoRunWrite = 0x1000;  // not writable at run time
inline constexpr uint32_t kPropGetData = 0x2000;     // host reads data block
inline constexpr uint32_t kPropGetMessage =
    0x4000;                                        // host sends HM_GETPROPERTY
inline constexpr uint32_t kPropSaved = 0x10000;    // saved with the form
inline constexpr uint32_t kPropPreset = 0x200000;  // saved value before window

// Colours: red bits 0-7, green 8-15, blue 16-23. With bit 31 set the value
// is a system colour of the host: the platform's system colour number
// (low 16 bits + 1), e.g. 0x80000004 the window background (platform number
// 5) and 0x80000007 the window text (8).
inline constexpr uint32_t kSystemColour = 0x80000000u;

// The red, green and blue (0x00BBGGRR) a colour value stands for: its own,
// or, with bit 31 set, what system_colour (the platform's system colour
// query) answers for the platform's number.
template <typename SystemColour>
uint32_t ColourOf(uint32_t colour, SystemColour system_colour) {
  if ((colour & kSystemColour) != 0) {
    return system_colour(static_cast<int>((colour & 0xFFFF) + 1));
  }
  return colour & 0xFFFFFF;
}

// ---- Property and event lists
// ------------------------------------------------

// A PropertyList or EventList is an array of 16-bit entries ended by 0. An
// entry 0xFFFF - n selects the host's standard property (event) n; any
// other entry is a reference to a PropertyInfo (EventInfo). A property's
// index in every message and operation is its position in the list from 0.
constexpr uint16_t StandardEntry(unsigned n) {
  return static_cast<uint16_t>(0xFFFF - n);
}
inline constexpr uint16_t kStandardLowest = 0xFFFF - 25;

// The host's standard properties. Values: Name, Caption, FontName and Tag
// texts; Left, Top, Width, Height pixels within the form; colours as above;
// Enabled, Visible, Font* flags and TabStop true/false; FontSize in points
// (16-bit, 1 to 127); Index the control's index within a control array (-1
// when not in one); TabIndex the tab order from 0; Parent and hWnd the
// form's and the control's window (16 bits, read-only); MousePointer 0 to
// 12, DragMode 0 to 1 (stored; the host draws no drag); DragIcon a text
// (stored). Name, Index, Parent and hWnd cannot be written at run time.
enum StandardProperty : uint8_t {
  kStdName = 0,
  kStdIndex = 1,
  kStdHwnd = 2,
  kStdBackColor = 3,
  kStdForeColor = 4,
  kStdLeft = 5,
  kStdTop = 6,
  kStdWidth = 7,
  kStdHeight = 8,
  kStdEnabled = 9,
  kStdVisible = 10,
  kStdMousePointer = 11,
  kStdCaption = 12,
  kStdFontName = 13,
  kStdFontBold = 14,
  kStdFontItalic = 15,
  kStdFontStrike = 16,
  kStdFontUnder = 17,
  kStdFontSize = 18,
  kStdTabIndex = 19,
  kStdParent = 20,
  kStdDragMode = 21,
  kStdDragIcon = 22,
  kStdReserved23 = 23,  // no such property: gets and sets give 438
  kStdTabStop = 24,
  kStdTag = 25,
};
inline constexpr int kStandardPropertyCount = 26;

// The host's standard events: the host raises them from the control
// window's own input (Click on a left-button release over it, DblClick on a
// double click, KeyPress with the character, Mouse* with button, shift,
// x and y, Key* with key code and shift); DragDrop and DragOver are listed
// but never raised (this host has no dragging).
enum StandardEvent : uint8_t {
  kEvClick = 0,
  kEvDblClick = 1,
  kEvDragDrop = 2,
  kEvDragOver = 3,
  kEvGotFocus = 4,
  kEvKeyDown = 5,
  kEvKeyPress = 6,
  kEvKeyUp = 7,
  kEvLostFocus = 8,
  kEvMouseDown = 9,
  kEvMouseMove = 10,
  kEvMouseUp = 11,
};
inline constexpr int kStandardEventCount = 12;

#endif  // CONTROLS_INTERFACE_CONTROL_MODEL_H
