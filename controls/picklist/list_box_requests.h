// list_box_requests.h - the requests the PickList control sends its
// underlying list box with HostSendMessage, by their 16-bit numbers.
//
// Positions count items from 0 and travel as signed 16 bits in the first
// parameter (0xFFFF is -1); item data and answers are 32 bits. The add
// request puts the item at the end, or at its place in order in a sorted
// list; the insert request puts it at the given position in either case.
// Add and insert answer -2 when the list box is out of space.
#ifndef CONTROLS_PICKLIST_LIST_BOX_REQUESTS_H
#define CONTROLS_PICKLIST_LIST_BOX_REQUESTS_H

#include <cstdint>

namespace picklist::lb {

inline constexpr uint16_t kRedraw = 0x000B;         // 0 off, 1 on
inline constexpr uint16_t kAddItem = 0x0401;        // 0; text
inline constexpr uint16_t kInsertItem = 0x0402;     // position; text
inline constexpr uint16_t kDeleteItem = 0x0403;     // position
inline constexpr uint16_t kRemoveAll = 0x0405;      //
inline constexpr uint16_t kSetSelection = 0x0406;   // state; position
inline constexpr uint16_t kSetCurrent = 0x0407;     // position or -1
inline constexpr uint16_t kGetSelection = 0x0408;   // position: nonzero
inline constexpr uint16_t kGetCurrent = 0x0409;     // : position or -1
inline constexpr uint16_t kGetText = 0x040A;        // position; buffer
inline constexpr uint16_t kGetTextLength = 0x040B;  // position: length
inline constexpr uint16_t kGetCount = 0x040C;       // : count
inline constexpr uint16_t kGetTop = 0x040F;         // : position
inline constexpr uint16_t kFind = 0x0410;           // -1; text: position
inline constexpr uint16_t kGetSelCount = 0x0411;    // : count, -1 single
inline constexpr uint16_t kGetSelItems = 0x0412;    // room; 16-bit buffer
inline constexpr uint16_t kSetTop = 0x0418;         // position
inline constexpr uint16_t kGetItemData = 0x041A;    // position: data
inline constexpr uint16_t kSetItemData = 0x041B;    // position; data

inline constexpr int32_t kErrSpace = -2;
inline constexpr uint16_t kFromFirst = 0xFFFF;  // find: search from item 0

// Positions are 16-bit signed in every request and property, so a list
// holds at most this many items.
inline constexpr int32_t kMaxItems = 32767;

}  // namespace picklist::lb

#endif  // CONTROLS_PICKLIST_LIST_BOX_REQUESTS_H
