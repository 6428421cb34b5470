// host_properties.cpp - properties by their flags: the user's reads and
// writes, the controls' own (HostSetProperty, HostGetProperty), the data
// block, the standard properties, methods, and values shown in the sheet.
//
// A set travels: checks of the mode and flags (user sets only), conversion
// of the value to the property's type, then SetRaw: the HM_SETPROPERTY
// message when the flags ask for it (its default processing writes the data
// block or performs the standard property), else the data block. A get is
// the mirror image through GetRaw.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "controls/interface/host_messages.h"
#include "host/host.h"
#include "host/standard_members.h"

namespace host {
namespace {

// Carries values between a Literal from a user or script, the raw word that a message or the data
// block holds, and the text shown in the sheet. SetProperty and GetProperty check and convert,
// then share SetRaw and GetRaw with the controls' own calls, while DefaultSet and DefaultGet
// finish messages left to the host. Text is copied into a new HostString when it is stored in the
// block or read out; GetProperty destroys the one it receives, and CallMethod destroys those it
// made.
constexpr int32_t kErrOverflow = 6;
constexpr int32_t kErrTypeMismatch = 13;
constexpr uint16_t kMsgSetText = 0x000C;

// These types take two bytes in the data block. WriteData, ReadData and GetProperty all rely on
// this test, so a type added here changes how many bytes of a control's block are touched.
bool IsSixteenBit(uint32_t type) {
  return type == kTypeShort || type == kTypeBool || type == kTypeEnum;
}

// A text read as a number, as the literal syntax writes it.
bool NumberOf(const Literal& v, int64_t* n) {
  if (!v.is_text) {
    *n = v.number;
    return true;
  }
  Literal parsed;
  size_t used = 0;
  std::string why;
  // The whole text has to be one numeric literal: "12" gives 12, while "abc", a quoted text, or a
  // number with further characters behind it fails.
  if (!ReadLiteral(v.text, &parsed, &used, &why) || parsed.is_text ||
      used != v.text.size()) {
    return false;
  }
  *n = parsed.number;
  return true;
}

std::string TextOf(const Literal& v) {
  return v.is_text ? v.text : std::to_string(v.number);
}

bool ValidName(const std::string& s) {
  return !s.empty() && IdentifierLength(s) == s.size();
}

}  // namespace

// ---- Conversion ----

int32_t Host::Convert(uint32_t type, const PropertyDef& p, const Literal& v,
                      HostLParam* out, std::string* keep) {
  // The result points into *keep, so the caller has to hold keep until the value has been used;
  // SetProperty does so until SetRaw returns. A number is accepted for a text and becomes its
  // decimal digits.
  if (type == kTypeText) {
    *keep = TextOf(v);
    *out = reinterpret_cast<HostLParam>(keep->c_str());
    return 0;
  }
  int64_t n = 0;
  if (!NumberOf(v, &n)) return kErrTypeMismatch;
  switch (type) {
    case kTypeShort:
      if (n < -32768 || n > 32767) return kErrOverflow;
      break;
    case kTypeBool:
      // True is stored as -1, so a set of 5 reads back as -1.
      n = n != 0 ? -1 : 0;
      break;
    case kTypeEnum:
      // The largest value is itself allowed: with enum_largest 2, a 2 passes and a 3 is refused.
      if (n < 0 || n > p.enum_largest) return kErrBadValue;
      break;
    case kTypeLong:
    case kTypeColor:
      // The range spans signed and unsigned 32-bit numbers together, so -1 and 4294967295 both
      // pass and end as the same bits. A colour such as 0x80000005 turns negative here, and
      // GetProperty makes it unsigned again.
      if (n < -2147483648LL || n > 4294967295LL) return kErrOverflow;
      break;
    default:
      return kErrBadValue;
  }
  *out =
      static_cast<HostLParam>(static_cast<int32_t>(static_cast<uint32_t>(n)));
  return 0;
}

// ---- The user's sets and gets ----

int32_t Host::SetProperty(Control& c, int property, const int32_t* element,
                          const Literal& v, bool user) {
  const auto& props = c.cls->properties;
  if (property < 0 || static_cast<size_t>(property) >= props.size()) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = props[static_cast<size_t>(property)];
  uint32_t type = p.type();
  if (p.standard) {
    const StandardPropertyDef& s = StandardProperty(p.number);
    if (p.number == kStdReserved23) return kErrNoSuchProperty;
    if (element != nullptr) return kErrIllegalCall;
    // Only user sets meet the two mode checks; a caller that passes user as false can write these
    // in either mode.
    if (user && s.design_read_only) return kErrReadOnly;
    if (user && mode_ == kModeRun && s.run_read_only) return kErrNotAtRunTime;
    type = s.type;
  } else {
    // An indexed property needs an element and a plain one refuses it, with a different error for
    // each. The element's range is not known here and is left to what lies behind SetRaw.
    if (p.Has(kPropIndexed) && element == nullptr) return kErrBadIndex;
    if (!p.Has(kPropIndexed) && element != nullptr) return kErrIllegalCall;
    if (user && mode_ == kModeRun && p.Has(kPropNoRunWrite)) {
      return kErrNotAtRunTime;
    }
    // SetRaw would refuse this too, but only after conversion. Asked here, a property without a
    // set path answers read-only even when the value is of the wrong type.
    if (!p.Has(kPropSetMessage) && !p.Has(kPropSetData)) return kErrReadOnly;
  }
  if (p.standard &&
      (p.number == kStdMousePointer || p.number == kStdDragMode)) {
    // StandardSet stores both of these as given, so their ranges are kept here: 0 to 1 for the
    // drag mode and 0 to 12 for the mouse pointer, tested before the number is narrowed.
    int64_t n = 0;
    if (!NumberOf(v, &n)) return kErrTypeMismatch;
    if (n < 0 || n > (p.number == kStdDragMode ? 1 : 12)) return kErrBadValue;
  }
  HostLParam value = 0;
  std::string keep;
  const int32_t r = Convert(type, p, v, &value, &keep);
  if (r != 0) return r;
  if (element != nullptr) {
    // An element travels as the address of this record. The record and the text it may point to
    // live only until SetRaw returns, so whoever keeps the value has to copy it.
    ArrayPropertyRecord rec{value, 0, *element};
    return SetRaw(c, property, reinterpret_cast<HostLParam>(&rec));
  }
  return SetRaw(c, property, value);
}

// Fetches the raw word through GetRaw and interprets it by type. A property without a get path
// passes the checks here and is refused by GetRaw; *out is left as it was on every error.
int32_t Host::GetProperty(Control& c, int property, const int32_t* element,
                          Literal* out) {
  const auto& props = c.cls->properties;
  if (property < 0 || static_cast<size_t>(property) >= props.size()) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = props[static_cast<size_t>(property)];
  uint32_t type = p.type();
  if (p.standard) {
    if (element != nullptr) return kErrIllegalCall;
    type = StandardProperty(p.number).type;
  } else {
    if (p.Has(kPropIndexed) && element == nullptr) return kErrBadIndex;
    if (!p.Has(kPropIndexed) && element != nullptr) return kErrIllegalCall;
  }
  int64_t raw = 0;
  if (element != nullptr) {
    ArrayPropertyRecord rec{0, 0, *element};
    const int32_t r = GetRaw(c, property, &rec);
    if (r != 0) return r;
    raw = rec.value;
  } else {
    int32_t v = 0;
    const int32_t r = GetRaw(c, property, &v);
    if (r != 0) return r;
    raw = v;
  }
  if (type == kTypeText) {
    // The getter hands over a string that now belongs to this call. Its text goes into the Literal
    // before Destroy frees it; without Destroy each read would leave one more string alive.
    const auto s = static_cast<HostString>(raw);
    *out = Literal::Text(strings_.Deref(s));
    strings_.Destroy(s);
    return 0;
  }
  // Just the low half counts for a two-byte type and its sign is extended, so 0xFFF9 reads as -7
  // whatever the upper half holds.
  int64_t n = IsSixteenBit(type) ? static_cast<int16_t>(raw & 0xFFFF)
                                 : static_cast<int32_t>(raw & 0xFFFFFFFF);
  // Colours are unsigned: the bits of 0x80000005 would otherwise read as -2147483643.
  if (type == kTypeColor) n = static_cast<uint32_t>(raw & 0xFFFFFFFF);
  // A control may answer with another nonzero number for true; the reader still sees -1.
  if (type == kTypeBool) n = n != 0 ? -1 : 0;
  *out = Literal::Number(n);
  return 0;
}

// ---- The paths, shared with the controls' own calls ----

int32_t Host::SetRaw(Control& c, int property, HostLParam value) {
  // The index is used unchecked, so callers test it first. Where a property has both set flags the
  // message wins, and the block is written only if the message gets as far as DefaultSet.
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard || p.Has(kPropSetMessage)) {
    return Dispatch(c, HM_SETPROPERTY, static_cast<HostWParam>(property),
                    value);
  }
  if (p.Has(kPropSetData)) return WriteData(c, p, value);
  return kErrReadOnly;
}

int32_t Host::GetRaw(Control& c, int property, void* dest) {
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard || p.Has(kPropGetMessage)) {
    return Dispatch(c, HM_GETPROPERTY, static_cast<HostWParam>(property),
                    reinterpret_cast<HostLParam>(dest));
  }
  if (p.Has(kPropGetData)) return ReadData(c, p, static_cast<int32_t*>(dest));
  return kErrWriteOnly;
}

// A control's own set skips the mode checks and Convert, so value must already be in raw form: a
// number, the address of a text, or the address of an ArrayPropertyRecord for an indexed property.
int32_t Host::OpSetProperty(HostControl h, uint16_t property,
                            HostLParam value) {
  Control* c = ControlOf(h);
  if (c == nullptr) return kErrNoSuchControl;
  if (property >= c->cls->properties.size()) return kErrNoSuchProperty;
  return SetRaw(*c, property, value);
}

int32_t Host::OpGetProperty(HostControl h, uint16_t property, void* dest) {
  Control* c = ControlOf(h);
  if (c == nullptr) return kErrNoSuchControl;
  // A null dest has to be caught before the get paths write through it; it shares the error of an
  // unknown property.
  if (property >= c->cls->properties.size() || dest == nullptr) {
    return kErrNoSuchProperty;
  }
  return GetRaw(*c, property, dest);
}

// Ends the route of a set message that is left to the host. It must not call SetRaw, which would
// send the same message again without end.
int32_t Host::DefaultSet(Control& c, int property, HostLParam value) {
  if (property < 0 ||
      static_cast<size_t>(property) >= c.cls->properties.size()) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard) return StandardSet(c, p.number, value);
  if (p.Has(kPropSetData)) return WriteData(c, p, value);
  // A property set by message alone has nothing for the host to store, so reaching this point
  // counts as success.
  return 0;
}

int32_t Host::DefaultGet(Control& c, int property, void* dest) {
  if (property < 0 ||
      static_cast<size_t>(property) >= c.cls->properties.size() ||
      dest == nullptr) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard) return StandardGet(c, p.number, static_cast<int32_t*>(dest));
  if (p.Has(kPropGetData)) return ReadData(c, p, static_cast<int32_t*>(dest));
  // A get has to deliver a value, so unlike a set it fails when the block has none to give.
  return kErrWriteOnly;
}

// ---- Strings handed to a control ----

HostString Host::NewString(const Control& c, const char* text) {
  // The upper half of a control's handle is the form number and becomes the owner: handle
  // 0x00030001 gives owner 3, and ReleaseOwner(3) will find the string.
  return strings_.Create(static_cast<uint16_t>(c.handle >> 16), text);
}

// ---- The data block ----

int32_t Host::WriteData(Control& c, const PropertyDef& p, HostLParam value) {
  uint8_t* at = c.data.get() + p.offset;
  const uint32_t type = p.type();
  if (type == kTypeText) {
    // The new string is made before the old one goes. A failure then leaves the old text in place,
    // and a value that points into the old text can still be copied.
    const HostString s = NewString(c, reinterpret_cast<const char*>(value));
    if (s == 0) return kErrOutOfMemory;
    HostString old;
    std::memcpy(&old, at, sizeof old);
    // A zero-filled block holds number 0, which is never handed out, so the first write destroys
    // nothing.
    strings_.Destroy(old);
    std::memcpy(at, &s, sizeof s);
    return 0;
  }
  if (IsSixteenBit(type)) {
    // Writing two bytes and no more keeps the neighbouring field whole.
    const auto v = static_cast<int16_t>(value & 0xFFFF);
    std::memcpy(at, &v, sizeof v);
  } else {
    const auto v = static_cast<int32_t>(value & 0xFFFFFFFF);
    std::memcpy(at, &v, sizeof v);
  }
  return 0;
}

int32_t Host::ReadData(Control& c, const PropertyDef& p, int32_t* out) {
  const uint8_t* at = c.data.get() + p.offset;
  const uint32_t type = p.type();
  if (type == kTypeText) {
    HostString s;
    std::memcpy(&s, at, sizeof s);
    // The reader gets a copy and not the block's own string, so it can destroy what it received
    // while the block keeps its text. Number 0 yields a new empty string.
    const HostString copy = NewString(c, strings_.Deref(s));
    if (copy == 0) return kErrOutOfMemory;
    *out = static_cast<int32_t>(copy);
    return 0;
  }
  if (IsSixteenBit(type)) {
    int16_t v;
    std::memcpy(&v, at, sizeof v);
    *out = v;
  } else {
    std::memcpy(out, at, sizeof *out);
  }
  return 0;
}

// ---- Standard properties ----

int32_t Host::StandardSet(Control& c, uint8_t number, HostLParam value) {
  StandardValues& s = c.std;
  // The same word is viewed as a 32-bit number, a 16-bit number and a text; the property number
  // decides which view holds, and text may be followed only in the text cases.
  const auto n = static_cast<int32_t>(value & 0xFFFFFFFF);
  const auto n16 = static_cast<int16_t>(value & 0xFFFF);
  const char* text = reinterpret_cast<const char*>(value);
  // The port is given all four numbers each time, so the changed one has to be stored before move
  // is called.
  auto move = [&] {
    if (c.window != 0) port_->Move(c.window, s.left, s.top, s.width, s.height);
    return 0;
  };
  // Marks that the control was given a font of its own. A refused name or size returns before this
  // and leaves the mark alone.
  auto font = [&] {
    s.font_set = true;
    ApplyFont(c);
    return 0;
  };
  switch (number) {
    case kStdName: {
      const std::string name = text != nullptr ? text : "";
      if (!ValidName(name)) return kErrBadValue;
      Control* other = FindControl(*c.form, name);
      // A control may be given the name it already has, hence the test against c. The form's name
      // counts as taken in any letter case, because scripts address the form by name just as they
      // do its controls.
      if ((other != nullptr && other != &c) ||
          strcasecmp(name.c_str(), c.form->name.c_str()) == 0) {
        return kErrBadValue;
      }
      c.name = name;
      return 0;
    }
    case kStdIndex:
      s.index = n16;
      return 0;
    case kStdBackColor:
    case kStdForeColor:
      (number == kStdBackColor ? s.back_color : s.fore_color) =
          static_cast<uint32_t>(n);
      if (c.window != 0) port_->Invalidate(c.window);
      return 0;
    case kStdLeft:
      s.left = n16;
      return move();
    case kStdTop:
      s.top = n16;
      return move();
    case kStdWidth:
      if (n16 < 0) return kErrBadValue;
      s.width = n16;
      return move();
    case kStdHeight:
      if (n16 < 0) return kErrBadValue;
      s.height = n16;
      return move();
    case kStdEnabled:
      // In design mode the window stays enabled while the flag records false; a get reads the flag
      // and not the window. Visible below works the same way.
      s.enabled = n16 != 0;
      if (c.window != 0)
        port_->Enable(c.window, s.enabled || mode_ == kModeDesign);
      return 0;
    case kStdVisible:
      s.visible = n16 != 0;
      if (c.window != 0)
        port_->Show(c.window, s.visible || mode_ == kModeDesign);
      return 0;
    case kStdMousePointer:
      s.mouse_pointer = n16;
      return 0;
    case kStdCaption:
      // The copy is stored first so that the message can carry its address, and so that the
      // caption is kept while there is no window.
      c.caption = text != nullptr ? text : "";
      if (c.window != 0) {
        port_->Send(c.window, kMsgSetText, 0,
                    reinterpret_cast<HostLParam>(c.caption.c_str()));
      }
      return 0;
    case kStdFontName:
      if (text == nullptr || *text == 0) return kErrBadValue;
      s.font.name = text;
      return font();
    case kStdFontBold:
      s.font.bold = n16 != 0;
      return font();
    case kStdFontItalic:
      s.font.italic = n16 != 0;
      return font();
    case kStdFontStrike:
      s.font.strike = n16 != 0;
      return font();
    case kStdFontUnder:
      s.font.underline = n16 != 0;
      return font();
    case kStdFontSize:
      if (n16 < 1 || n16 > 127) return kErrBadValue;
      s.font.size = n16;
      return font();
    case kStdTabIndex:
      if (n16 < 0) return kErrBadValue;
      s.tab_index = n16;
      // OrderTabs is told which control moved, so that this one gets the place and the others
      // shift: with P1 at 0 and P2 at 1, setting P2 to 0 puts P1 at 1.
      if (c.window != 0) OrderTabs(*c.form, &c);
      return 0;
    case kStdDragMode:
      s.drag_mode = n16;
      return 0;
    case kStdDragIcon:
      s.drag_icon = text != nullptr ? text : "";
      return 0;
    case kStdTabStop:
      s.tab_stop = n16 != 0;
      if (c.window != 0) port_->SetTabStop(c.window, s.tab_stop);
      return 0;
    case kStdTag:
      s.tag = text != nullptr ? text : "";
      return 0;
    case kStdHwnd:
    case kStdParent:
      return kErrReadOnly;
    default:
      return kErrNoSuchProperty;
  }
}

int32_t Host::StandardGet(Control& c, uint8_t number, int32_t* out) {
  const StandardValues& s = c.std;
  // Each text read makes a new string, which the receiver has to destroy.
  auto text = [&](const std::string& t) {
    const HostString h = NewString(c, t.c_str());
    if (h == 0) return kErrOutOfMemory;
    *out = static_cast<int32_t>(h);
    return 0;
  };
  auto flag = [&](bool b) {
    *out = b ? -1 : 0;
    return 0;
  };
  auto num = [&](int32_t v) {
    *out = v;
    return 0;
  };
  switch (number) {
    case kStdName:
      return text(c.name);
    case kStdIndex:
      return num(s.index);
    case kStdHwnd:
      // Controls see window handles as 16 bits: a window 0x00120034 reads as 0x0034.
      return num(static_cast<int32_t>(c.window & 0xFFFF));
    case kStdBackColor:
      return num(static_cast<int32_t>(s.back_color));
    case kStdForeColor:
      return num(static_cast<int32_t>(s.fore_color));
    case kStdLeft:
      return num(s.left);
    case kStdTop:
      return num(s.top);
    case kStdWidth:
      return num(s.width);
    case kStdHeight:
      return num(s.height);
    case kStdEnabled:
      return flag(s.enabled);
    case kStdVisible:
      return flag(s.visible);
    case kStdMousePointer:
      return num(s.mouse_pointer);
    case kStdCaption:
      return text(CaptionOf(c));
    case kStdFontName:
      return text(s.font.name);
    case kStdFontBold:
      return flag(s.font.bold);
    case kStdFontItalic:
      return flag(s.font.italic);
    case kStdFontStrike:
      return flag(s.font.strike);
    case kStdFontUnder:
      return flag(s.font.underline);
    case kStdFontSize:
      return num(s.font.size);
    case kStdTabIndex:
      return num(s.tab_index);
    case kStdParent:
      return num(static_cast<int32_t>(c.form->window & 0xFFFF));
    case kStdDragMode:
      return num(s.drag_mode);
    case kStdDragIcon:
      return text(s.drag_icon);
    case kStdTabStop:
      return flag(s.tab_stop);
    case kStdTag:
      return text(s.tag);
    default:
      return kErrNoSuchProperty;
  }
}

// ---- Methods ----

int32_t Host::CallMethod(Control& c, const std::string& name,
                         const std::vector<Literal>& args) {
  // A method's number is its place in this list. The empty entry keeps real names starting at 1,
  // and the search skips it.
  static constexpr const char* kNames[] = {"", "AddItem", "RemoveItem",
                                           "Refresh", "Move"};
  int number = -1;
  for (int i = 1; i < 5; ++i) {
    if (strcasecmp(name.c_str(), kNames[i]) == 0) number = i;
  }
  // Other methods are called by number, so Method5 gives 5. At most five digits are taken, which
  // keeps the sum under 100000 and free of overflow until the test against 65535.
  if (number < 0 && strncasecmp(name.c_str(), "Method", 6) == 0 &&
      name.size() > 6 && name.size() <= 11) {
    number = 0;
    for (size_t i = 6; i < name.size() && number >= 0; ++i) {
      if (name[i] < '0' || name[i] > '9')
        number = -1;
      else
        number = number * 10 + (name[i] - '0');
    }
    if (number > 0xFFFF) number = -1;
  }
  if (number < 0) return kErrNoSuchProperty;
  if (args.size() > kMethodArgsMax) return kErrIllegalCall;
  MethodParameters mp{};
  // The count is one more than the number of arguments: 1 for none, 3 for two.
  mp.count = static_cast<int32_t>(args.size()) + 1;
  std::vector<HostString> made;
  int32_t r = 0;
  // Stops at the first failure. Strings made by then are already in the list, so they are
  // destroyed below whether or not the message was sent.
  for (size_t i = 0; i < args.size() && r == 0; ++i) {
    if (args[i].is_text) {
      const HostString s = NewString(c, args[i].text.c_str());
      if (s == 0) r = kErrOutOfMemory;
      made.push_back(s);
      mp.args[i] = static_cast<int32_t>(s);
    } else if (args[i].number < -2147483648LL ||
               args[i].number > 4294967295LL) {
      r = kErrOverflow;
    } else {
      mp.args[i] = static_cast<int32_t>(static_cast<uint32_t>(args[i].number));
    }
  }
  if (r == 0) {
    r = Dispatch(c, HM_METHOD, static_cast<HostWParam>(number),
                 reinterpret_cast<HostLParam>(&mp));
  }
  for (HostString s : made) strings_.Destroy(s);
  return r;
}

// ---- What the sheet shows ----

std::string Host::DisplayValue(Control& c, int property) {
  Literal v;
  // A failed read is shown in place of the value. An indexed property, read here without an
  // element, appears as (error 381).
  const int32_t r = GetProperty(c, property, nullptr, &v);
  if (r != 0) return "(error " + std::to_string(r) + ")";
  if (v.is_text) return v.text;
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  const uint32_t type = p.standard ? StandardProperty(p.number).type : p.type();
  // A number for which the enumeration has no text falls through and is shown in digits.
  if (type == kTypeEnum && v.number >= 0 &&
      static_cast<size_t>(v.number) < p.enum_texts.size()) {
    return p.enum_texts[static_cast<size_t>(v.number)];
  }
  if (type == kTypeBool) return v.number != 0 ? "True" : "False";
  if (type == kTypeColor) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "&H%08X", static_cast<unsigned>(v.number));
    return buf;
  }
  return std::to_string(v.number);
}

}  // namespace host
