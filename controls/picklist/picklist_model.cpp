// picklist_model.cpp - the PickList control's records and lists, laid out in
// the library's data in the order of picklist_model.h.
#include "controls/picklist/picklist_model.h"

namespace picklist {
namespace {

// One row per record of the control's own. The row's place in the table decides where the record
// lies in the image; index alone decides its place in the PropertyList, so the two orders can
// change independently.
struct RecordRow {
  Property index;
  const char* name;
  uint32_t flags;
  // Byte position of the value in PickListData, such as 4 for Sorted. Zero is ambiguous: Style
  // really lies at 0, while rows such as ListCount have no field in the block.
  uint8_t offset;
};

// In the order the records lie in the library's data; Style's enumeration
// texts go between SelList and Style.
constexpr RecordRow kRecords[] = {
    {kListCount, "ListCount", 0x5802, 0},
    {kSelCount, "SelCount", 0x5802, 0},
    {kListIndex, "ListIndex", 0x4C02, 0},
    {kTopIndex, "TopIndex", 0x4C02, 0},
    {kList, "List", 0x4D01, 0},
    {kEmpty, "Empty", 0x4C04, 0},
    {kSelList, "SelList", 0x5902, 0},
    {kStyle, "Style", 0x212406, offsetof(PickListData, style)},
    {kText, "Text", 0x4C01, 0},
    {kSorted, "Sorted", 0x212404, offsetof(PickListData, sorted)},
    {kSelected, "Selected", 0x4D04, 0},
    {kFindString, "FindString", 0x2C01, offsetof(PickListData, find_string)},
    {kFindIndex, "FindIndex", 0x3802, offsetof(PickListData, find_index)},
    {kItemData, "ItemData", 0x4D03, 0},
    {kHwnd, "hWnd", 0x5802, 0},
};
// 38 entries less the 23 standard ones leaves 15 rows. A property added to the enumeration without
// a row here stops the build at the assertion below.
constexpr int kRecordCount = kPropertyCount - kStandardCount;
static_assert(sizeof kRecords / sizeof kRecords[0] == kRecordCount);

// The standard property numbers of entries 0 to 22.
constexpr uint8_t kStandard[kStandardCount] = {
    kStdName,         kStdIndex,     kStdBackColor, kStdForeColor,
    kStdLeft,         kStdTop,       kStdWidth,     kStdHeight,
    kStdMousePointer, kStdTabIndex,  kStdTabStop,   kStdDragIcon,
    kStdDragMode,     kStdEnabled,   kStdParent,    kStdTag,
    kStdVisible,      kStdFontName,  kStdFontBold,  kStdFontItalic,
    kStdFontStrike,   kStdFontUnder, kStdFontSize};

}  // namespace

// Each Add call appends to the image, so the order of calls is the layout. A failed call shows as
// reference 0; building goes on regardless and ok gathers the failures, so model is filled in even
// when the result is false.
bool BuildModel(ModelImage& image, ControlModel& model, ControlProc procedure) {
  const uint16_t class_name = image.AddText("PickList");
  const uint16_t base_class = image.AddText("ListBox");
  uint16_t names[kRecordCount];
  for (int i = 0; i < kRecordCount; ++i) {
    names[i] = image.AddText(kRecords[i].name);
  }
  const uint16_t click_name = image.AddText("Click");
  const uint16_t dblclick_name = image.AddText("DblClick");
  const uint16_t no_profile = image.AddText("");

  // References by table row, kept until the PropertyList is reserved after the events.
  uint16_t refs[kRecordCount];
  bool ok =
      class_name && base_class && click_name && dblclick_name && no_profile;
  for (int i = 0; i < kRecordCount; ++i) {
    PropertyInfo p{};
    p.name = names[i];
    p.flags = kRecords[i].flags;
    p.data_offset = kRecords[i].offset;
    // The texts must be added before this record's AddProperty call, both to lie ahead of the
    // record and because the record carries their reference.
    if (kRecords[i].index == kStyle) {
      p.enum_texts =
          image.AddEnumTexts({"0 - Single Selection", "1 - Entended Selection",
                              "2 - Multiple Selection"});
      // The largest value, not the count: three texts stand for 0 to 2.
      p.enum_largest = 2;
      ok = ok && p.enum_texts != 0;
    }
    refs[i] = image.AddProperty(p);
    ok = ok && names[i] != 0 && refs[i] != 0;
  }

  EventInfo click{};
  click.name = click_name;
  click.profile = no_profile;
  // The copy shares the profile reference, so both events point at one text and only the name
  // differs.
  EventInfo dblclick = click;
  dblclick.name = dblclick_name;
  const uint16_t click_ref = image.AddEvent(click);
  const uint16_t dblclick_ref = image.AddEvent(dblclick);

  const uint16_t plist = image.ReserveList(kPropertyCount);
  for (uint16_t i = 0; i < kStandardCount; ++i) {
    image.SetListEntry(plist, i, StandardEntry(kStandard[i]));
  }
  for (int i = 0; i < kRecordCount; ++i) {
    image.SetListEntry(plist, kRecords[i].index, refs[i]);
  }
  // Position is the event's index: the first two must stay in the order of kClick and kDblClick.
  const uint16_t elist =
      image.AddList({click_ref, dblclick_ref, StandardEntry(kEvDragDrop),
                     StandardEntry(kEvDragOver), StandardEntry(kEvGotFocus),
                     StandardEntry(kEvKeyDown), StandardEntry(kEvKeyPress),
                     StandardEntry(kEvKeyUp), StandardEntry(kEvLostFocus),
                     StandardEntry(kEvMouseDown), StandardEntry(kEvMouseMove),
                     StandardEntry(kEvMouseUp)});
  ok = ok && click_ref && dblclick_ref && plist && elist;

  // Clears whatever the caller's model held, including members not assigned below.
  model = ControlModel{};
  model.version = kModelVersion;
  model.model_flags = kModelFlags;
  model.procedure = procedure;
  model.class_style = kClassStyle;
  model.window_style = kWindowStyle;
  model.data_size = sizeof(PickListData);
  model.picture = kPicture;
  // Both names share one stored text.
  model.default_name = class_name;
  model.class_name = class_name;
  model.base_class = base_class;
  model.property_list = plist;
  model.event_list = elist;
  model.default_property = 0;
  model.default_event = 0;
  return ok;
}

}  // namespace picklist
