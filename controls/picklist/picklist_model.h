// picklist_model.h - what the PickList control is to the host: its property
// and event indices, its data block (PickListData), and the library's data
// that describes it (the ControlModel and the records it reaches).
//
// The library's data is built once, in this order: the texts, the records
// ListCount, SelCount, ListIndex, TopIndex, List, Empty, SelList, the
// enumeration texts of Style, the records Style, Text, Sorted, Selected,
// FindString, FindIndex, ItemData, hWnd, the two events, the PropertyList
// (38 entries) and the EventList. Every record has its bytes 7 to 11 zero.
//
// Needs no platform header: the model and its tests build without Wine.
#ifndef CONTROLS_PICKLIST_PICKLIST_MODEL_H
#define CONTROLS_PICKLIST_PICKLIST_MODEL_H

#include <cstddef>
#include <cstdint>

#include "controls/interface/control_model.h"
#include "controls/interface/model_image.h"

namespace picklist {

// Positions in the PropertyList. 0 to 22 are the host's standard
// properties; 23 to 37 the control's own records.
enum Property : uint16_t {
  kName = 0,
  kIndex,
  kBackColor,
  kForeColor,
  kLeft,
  kTop,
  kWidth,
  kHeight,
  kMousePointer,
  kTabIndex,
  kTabStop,
  kDragIcon,
  kDragMode,
  kEnabled,
  kParent,
  kTag,
  kVisible,
  kFontName,
  kFontBold,
  kFontItalic,
  kFontStrike,
  kFontUnder,
  kFontSize,
  kListCount,  // 23
  kSelCount,
  kListIndex,
  kTopIndex,
  kList,
  kEmpty,
  kSelList,
  kStyle,
  kText,
  kSorted,
  kSelected,
  kFindString,
  kFindIndex,
  kItemData,
  kHwnd,  // 37
  kPropertyCount
};
inline constexpr int kStandardCount = kListCount;

// Positions in the EventList: the control's two, then the host's standard
// events 2 to 11.
enum Event : uint16_t { kClick = 0, kDblClick = 1 };
inline constexpr int kEventCount = 12;

// Methods, by the number in HM_METHOD.
enum Method : uint16_t { kAddItem = 1, kRemoveItem = 2 };

// Selection styles, the values of Style.
enum SelectionStyle : int16_t { kSingle = 0, kExtended = 1, kMultiple = 2 };

// The data block of one control. The host gives it zero-filled (single
// selection, unsorted, no search yet) and reads Style, Sorted, FindString
// and FindIndex straight from it. The FindString HostString is the host's to
// free when the control goes away.
#pragma pack(push, 1)
struct PickListData {
  int16_t style;           // 0 single, 1 extended, 2 multiple selection
  uint16_t font;           // the handle last given by the set-font message
  int16_t sorted;          // nonzero: items kept in order
  HostString find_string;  // last item found; empty text after a miss
  int16_t find_index;      // last position found; -1 after a miss
};
#pragma pack(pop)
static_assert(sizeof(PickListData) == 12);
static_assert(offsetof(PickListData, font) == 2);
static_assert(offsetof(PickListData, sorted) == 4);
static_assert(offsetof(PickListData, find_string) == 6);
static_assert(offsetof(PickListData, find_index) == 10);

// The model's fixed values.
inline constexpr uint32_t kModelFlags = 0x3;
inline constexpr uint16_t kClassStyle = 0x0003;
inline constexpr uint32_t kWindowStyle = 0x40A00081;
inline constexpr uint16_t kPicture = 8000;

// The toolbox pictures in the library's resources: 28 by 28 pixels but the
// last, 28 by 22; 16 colours.
inline constexpr uint16_t kPictures[] = {8000, 8001, 8003, 8006};

// The text the control gives the host for its own error number.
inline constexpr int32_t kErrSingleOnly = 30000;
inline constexpr const char* kSingleOnlyText =
    "Property is only valid for single selection listboxes.";

// Builds the library's data into image and fills model (procedure
// included). False when the image has no room (it never fills up in
// practice; the image is then not to be used).
[[nodiscard]] bool BuildModel(ModelImage& image, ControlModel& model,
                              ControlProc procedure);

}  // namespace picklist

#endif  // CONTROLS_PICKLIST_PICKLIST_MODEL_H
