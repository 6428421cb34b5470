// test_control.cpp - the Probe control's model and procedure.
//
// The model is built once, in the library's data (a ModelImage kept for the
// library's life), in the order: texts, records, enumeration texts, events,
// lists. The procedure keeps nothing outside the data block.
#include "controls/interface/test_control/test_control.h"

#include <cstring>

#include "controls/interface/control_library.h"
#include "controls/interface/host_messages.h"
#include "controls/interface/model_image.h"

namespace probe {
namespace {

// Null until the first ProbeInit; a later start finds it set and registers the same model again
// instead of building a second one.
ModelImage* g_image = nullptr;
ControlModel g_model{};
// open_editor stays null until SetServices is called, and ProbeProc tests for that.
ProbeServices g_services{};

// Copies the value out because the block is packed: Total at offset 2 and Note at 6 are not
// aligned for 32-bit access. The block is looked up at each call, so no pointer into it is held
// across other host calls.
template <typename T>
T Field(HostControl c, uint8_t offset) {
  T v;
  std::memcpy(&v, static_cast<uint8_t*>(HostDerefControl(c)) + offset,
              sizeof v);
  return v;
}

// T decides how many bytes are written, so callers spell it out. Writing Mode (offset 12) as 32
// bits would run over the first item at 14.
template <typename T>
void SetField(HostControl c, uint8_t offset, T v) {
  std::memcpy(static_cast<uint8_t*>(HostDerefControl(c)) + offset, &v,
              sizeof v);
}

// Appends the name's text at once but only returns the record; BuildModel appends the records
// later. Fields not set here, such as the enumeration ones, stay 0.
PropertyInfo Record(ModelImage& im, const char* name, uint32_t flags,
                    uint8_t offset) {
  PropertyInfo p{};
  p.name = im.AddText(name);
  p.flags = flags;
  p.data_offset = offset;
  return p;
}

// Hands out a fresh copy in r->value, so the control keeps sole ownership of the string in its
// slot. An index outside 0..3 is refused before the block is read.
int32_t GetIndexed(HostControl c, ArrayPropertyRecord* r) {
  if (r->index < 0 || r->index >= kItemSlots) return kErrBadIndex;
  // Each slot is 4 bytes: index 3 gives 14 + 12 = 26, and its last byte, 29, lies just before
  // Secret at 30.
  const HostString s =
      Field<HostString>(c, static_cast<uint8_t>(kOffItems + 4 * r->index));
  const HostString copy =
      HostCreateString(static_cast<uint16_t>(c >> 16), HostDerefString(s));
  if (copy == 0) return kErrOutOfMemory;
  r->value = copy;
  return 0;
}

// Replaces one slot. The new string is made before the old one is destroyed, so when there is no
// memory the slot keeps the handle it had.
int32_t SetItem(HostControl c, int32_t index, const char* text) {
  if (index < 0 || index >= kItemSlots) return kErrBadIndex;
  const auto at = static_cast<uint8_t>(kOffItems + 4 * index);
  const HostString s = HostCreateString(static_cast<uint16_t>(c >> 16), text);
  if (s == 0) return kErrOutOfMemory;
  HostDestroyString(Field<HostString>(c, at));
  SetField<HostString>(c, at, s);
  return 0;
}

// Counts up to the first empty slot. AddItem and RemoveItem depend on the used slots being
// contiguous from slot 0.
int ItemCount(HostControl c) {
  int n = 0;
  while (n < kItemSlots &&
         Field<HostString>(c, static_cast<uint8_t>(kOffItems + 4 * n)) != 0) {
    ++n;
  }
  return n;
}

int32_t Method(HostControl c, uint16_t number, const MethodParameters* p) {
  switch (number) {
    case kAddItem: {
      const int n = ItemCount(c);
      // p->count is one more than the number of arguments: 3 means a text and a position, less
      // means the item goes to the end.
      const int32_t at = p->count >= 3 ? p->args[1] : n;
      // A position equal to n appends; a position past n would leave a gap, and with all four
      // slots used there is nowhere to shift to.
      if (at < 0 || at > n || n == kItemSlots) return kErrIllegalCall;
      // Runs from the top down so that each handle is moved before its slot is overwritten. With n
      // = 3 and at = 1, slot 3 takes slot 2, then slot 2 takes slot 1.
      for (int i = n; i > at; --i) {
        SetField<HostString>(
            c, static_cast<uint8_t>(kOffItems + 4 * i),
            Field<HostString>(c,
                              static_cast<uint8_t>(kOffItems + 4 * (i - 1))));
      }
      // After the shift this slot still holds the handle that now also stands one slot higher. It
      // must be cleared, or SetItem would destroy the moved item's string.
      SetField<HostString>(c, static_cast<uint8_t>(kOffItems + 4 * at), 0);
      return SetItem(c, at,
                     HostDerefString(static_cast<HostString>(p->args[0])));
    }
    case kRemoveItem: {
      const int n = ItemCount(c);
      // A missing position becomes -1, which the range test below refuses.
      const int32_t at = p->count >= 2 ? p->args[0] : -1;
      if (at < 0 || at >= n) return kErrIllegalCall;
      HostDestroyString(
          Field<HostString>(c, static_cast<uint8_t>(kOffItems + 4 * at)));
      // Runs upward, closing the gap so that the items stay contiguous. The last slot is cleared
      // afterwards because, when the list was full, its handle now also stands in slot 2.
      for (int i = at; i + 1 < kItemSlots; ++i) {
        SetField<HostString>(
            c, static_cast<uint8_t>(kOffItems + 4 * i),
            Field<HostString>(c,
                              static_cast<uint8_t>(kOffItems + 4 * (i + 1))));
      }
      SetField<HostString>(c, static_cast<uint8_t>(kOffItems + 4 * 3), 0);
      // n was counted before the removal, so 1 means the list has just become empty. The event
      // comes after the slots are settled, so its handler sees no items.
      if (n == 1) return HostFireEvent(c, kEmptied, nullptr);
      return 0;
    }
    case kBump:
      if (p->count < 2) return kErrIllegalCall;
      // The sum is stored before the event is fired, so a handler that reads Count gets the new
      // value. It is worked out in more than 16 bits and then cut to the field's width.
      SetField<int16_t>(
          c, kOffCount,
          static_cast<int16_t>(Field<int16_t>(c, kOffCount) + p->args[0]));
      return HostFireEvent(c, kChanged, nullptr);
    default:
      // ProbeProc takes -1 as unhandled and passes the message to HostDefaultProc.
      return -1;  // not ours
  }
}

// Answers the properties read by message. Short values are widened with their sign and written as
// a full 32 bits, so dest must have room for an int32_t, except for Items.
int32_t GetProperty(HostControl c, uint16_t index, void* dest) {
  auto* out = static_cast<int32_t*>(dest);
  switch (index) {
    case kLevel:
      *out = Field<int16_t>(c, kOffLevel);
      return 0;
    case kShade:
      *out = Field<int32_t>(c, kOffShade);
      return 0;
    // For an indexed property dest points to a record that carries the index in and the value out,
    // not to a plain number.
    case kItems:
      return GetIndexed(c, static_cast<ArrayPropertyRecord*>(dest));
    case kVersion:
      *out = 7;
      return 0;
    case kCreated:
      *out = Field<int16_t>(c, kOffCreated);
      return 0;
    case kHostMode:
      *out = HostGetMode();
      return 0;
    case kTextLen:
      *out = HostSendMessage(c, kMsgGetTextLength, 0, 0);
      return 0;
    default:
      return -1;
  }
}

// value is a number for the plain properties and a pointer for Items. Items therefore uses value
// itself: v32 has only the low 32 bits, which would cut a 64-bit pointer.
int32_t SetProperty(HostControl c, uint16_t index, HostLParam value) {
  const auto v32 = static_cast<int32_t>(value);
  switch (index) {
    case kLevel:
      // Checked before the write, so a refused value leaves the old level in place.
      if (v32 < 0 || v32 > 100) return kErrBadValue;
      SetField<int16_t>(c, kOffLevel, static_cast<int16_t>(v32));
      return 0;
    case kShade:
      SetField<int32_t>(c, kOffShade, v32);
      return 0;
    case kFramed:
      // Whatever nonzero value arrives is stored as -1, so the field holds just -1 or 0.
      SetField<int16_t>(c, kOffFramed, static_cast<int16_t>(v32 ? -1 : 0));
      return 0;
    case kMode:
      if (v32 < 0 || v32 > 2) return kErrBadValue;
      // Stored before the window is recreated, so code that runs meanwhile reads the new mode.
      SetField<int16_t>(c, kOffMode, static_cast<int16_t>(v32));
      return HostRecreateWindow(c);
    case kItems: {
      auto* r = reinterpret_cast<ArrayPropertyRecord*>(value);
      return SetItem(c, r->index, reinterpret_cast<const char*>(r->value));
    }
    case kSink:
      return 0;
    case kFail:
      // The text is set before the code is returned. Other codes go back without a text; 0 reports
      // success and -1 counts as unhandled.
      if (v32 == kErrOwnText) HostSetErrorText(kErrOwnText, kOwnText);
      return v32;
    default:
      return -1;
  }
}

// Each branch puts its answer in r. Create and destroy leave it at -1 on purpose: they do Probe's
// own work and the host's default procedure still gets the message.
int32_t HOST_API ProbeProc(HostControl c, HostWindow w, uint16_t msg,
                           HostWParam wp, HostLParam lp) {
  int32_t r = -1;
  switch (msg) {
    case kMsgCreate:
      SetField<int16_t>(
          c, kOffCreated,
          static_cast<int16_t>(Field<int16_t>(c, kOffCreated) + 1));
      break;
    case kMsgDestroy:  // the items are the control's own strings
      for (int i = 0; i < kItemSlots; ++i) {
        const auto at = static_cast<uint8_t>(kOffItems + 4 * i);
        HostDestroyString(Field<HostString>(c, at));
        SetField<HostString>(c, at, 0);
      }
      break;
    case HM_GETPROPERTY:
      r = GetProperty(c, wp, reinterpret_cast<void*>(lp));
      break;
    case HM_SETPROPERTY:
      r = SetProperty(c, wp, lp);
      break;
    case HM_PROPERTYPOPUP:
      // Without an editor r stays -1, so the default procedure gives the answer.
      if (g_services.open_editor != nullptr) r = g_services.open_editor(c, wp);
      break;
    case HM_METHOD:
      r = Method(c, wp, reinterpret_cast<const MethodParameters*>(lp));
      break;
    default:
      break;
  }
  if (r != -1) return r;
  return HostDefaultProc(c, w, msg, wp, lp);
}

// Fills the image and then g_model. A reference exists only once its piece is appended, so names
// come before the records that hold them and records before the lists.
void BuildModel(ModelImage& im) {
  const uint16_t class_name = im.AddText("Probe");
  const uint16_t base = im.AddText("static");
  // The order must match the Property enum from kCount on, since entry i becomes property kCount +
  // i. A braced list is evaluated left to right, so the name texts are laid out in this order too.
  PropertyInfo recs[kPropertyCount - kCount] = {
      Record(im, "Count", kTypeShort | kPropSetData | kPropGetData | kPropSaved,
             kOffCount),
      Record(im, "Total", kTypeLong | kPropSetData | kPropGetData | kPropSaved,
             kOffTotal),
      Record(im, "Note", kTypeText | kPropSetData | kPropGetData | kPropSaved,
             kOffNote),
      Record(im, "Level",
             kTypeShort | kPropSetMessage | kPropGetMessage | kPropSaved, 0),
      Record(im, "Shade",
             kTypeColor | kPropSetMessage | kPropGetMessage | kPropSaved, 0),
      Record(im, "Framed",
             kTypeBool | kPropSetMessage | kPropGetData | kPropSaved,
             kOffFramed),
      Record(
          im, "Mode",
          kTypeEnum | kPropSetMessage | kPropGetData | kPropSaved | kPropPreset,
          kOffMode),
      Record(im, "Items",
             kTypeText | kPropIndexed | kPropSetMessage | kPropGetMessage |
                 kPropNoDesign,
             0),
      Record(im, "Secret",
             kTypeShort | kPropSetData | kPropGetData | kPropNoDesign |
                 kPropNoRunWrite,
             kOffSecret),
      Record(im, "Version", kTypeShort | kPropGetMessage, 0),
      Record(im, "Sink", kTypeLong | kPropSetMessage | kPropNoDesign, 0),
      Record(im, "Fail", kTypeShort | kPropSetMessage | kPropNoDesign, 0),
      Record(im, "Created", kTypeShort | kPropGetMessage | kPropNoDesign, 0),
      Record(im, "HostMode", kTypeShort | kPropGetMessage | kPropNoDesign, 0),
      Record(im, "TextLen", kTypeShort | kPropGetMessage | kPropNoDesign, 0),
  };
  // Has to happen before the loop below: AddProperty copies the record's bytes into the image, and
  // later changes to recs would not reach them.
  recs[kMode - kCount].enum_texts =
      im.AddEnumTexts({"0 - Plain", "1 - Boxed", "2 - Sunken"});
  recs[kMode - kCount].enum_largest = 2;
  uint16_t refs[kPropertyCount - kCount];
  for (int i = 0; i < kPropertyCount - kCount; ++i) {
    refs[i] = im.AddProperty(recs[i]);
  }
  EventInfo changed{};
  changed.name = im.AddText("Changed");
  EventInfo emptied{};
  emptied.name = im.AddText("Emptied");
  const uint16_t ev_changed = im.AddEvent(changed);
  const uint16_t ev_emptied = im.AddEvent(emptied);

  // 22 standard entries and 15 records make 37 positions; with the terminator the list takes 76
  // bytes.
  const uint16_t plist = im.ReserveList(kPropertyCount);
  // Entry i is property index i, so the order must follow the enum; a swapped pair would swap two
  // properties for the host.
  const uint8_t standard[kCount] = {
      kStdName,      kStdIndex,    kStdCaption,  kStdBackColor,  kStdForeColor,
      kStdLeft,      kStdTop,      kStdWidth,    kStdHeight,     kStdVisible,
      kStdEnabled,   kStdTag,      kStdTabIndex, kStdTabStop,    kStdParent,
      kStdHwnd,      kStdFontName, kStdFontBold, kStdFontItalic, kStdFontStrike,
      kStdFontUnder, kStdFontSize};
  for (uint16_t i = 0; i < kCount; ++i) {
    im.SetListEntry(plist, i, StandardEntry(standard[i]));
  }
  for (uint16_t i = kCount; i < kPropertyCount; ++i) {
    // kMode, for example, is 28 and takes refs[6], the seventh record.
    im.SetListEntry(plist, i, refs[i - kCount]);
  }
  // The position in this list is the event's number: Changed 0, Click 1, Emptied 2, as
  // HostFireEvent is given them.
  const uint16_t elist =
      im.AddList({ev_changed, StandardEntry(kEvClick), ev_emptied});

  g_model.version = kModelVersion;
  g_model.model_flags = 0;
  g_model.procedure = ProbeProc;
  g_model.class_style = 0;
  g_model.window_style = 0x40000100;  // a child window that takes clicks
  g_model.data_size = kDataSize;
  g_model.picture = 8000;
  g_model.default_name = class_name;
  g_model.class_name = class_name;
  g_model.base_class = base;
  g_model.property_list = plist;
  g_model.event_list = elist;
  // An index into the property list just built, as default_event is into the event list.
  g_model.default_property = kCaption;
  g_model.default_event = kClick;
}

}  // namespace

HostInstance g_instance = nullptr;
void SetServices(const ProbeServices& services) { g_services = services; }

}  // namespace probe

// Both arguments are ignored. The model is built on the first call only, but each call registers
// it, handing over pointers to g_model and the image's bytes; both must therefore outlive the
// call.
extern "C" int32_t HOST_API ProbeInit(uint16_t, uint16_t) {
  using namespace probe;
  if (g_image == nullptr) {
    g_image = new ModelImage;
    BuildModel(*g_image);
  }
  return HostRegisterModel(g_instance, &g_model, g_image->data(),
                           g_image->size());
}
