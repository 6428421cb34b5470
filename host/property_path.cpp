// property_path.cpp - a property's value from the caller to the control and
// back: checks, conversion, the raw paths, the data block.
#include "host/property_path.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "controls/interface/host_messages.h"

namespace host {
namespace {

constexpr int32_t kErrOverflow = 6;
constexpr int32_t kErrTypeMismatch = 13;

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
  if (!ReadLiteral(v.text, &parsed, &used, &why) || parsed.is_text ||
      used != v.text.size()) {
    return false;
  }
  *n = parsed.number;
  return true;
}

// The value as the property's type takes it; a text is kept in *keep.
int32_t Convert(const PropertyDef& p, const Literal& v, HostLParam* out,
                std::string* keep) {
  const uint32_t type = PropertyType(p);
  if (type == kTypeText) {
    *keep = v.is_text ? v.text : std::to_string(v.number);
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
      n = n != 0 ? -1 : 0;
      break;
    case kTypeEnum:
      if (n < 0 || n > EnumLargest(p)) return kErrBadValue;
      break;
    case kTypeLong:
    case kTypeColor:
      if (n < -2147483648LL || n > 4294967295LL) return kErrOverflow;
      break;
    default:
      return kErrBadValue;
  }
  *out =
      static_cast<HostLParam>(static_cast<int32_t>(static_cast<uint32_t>(n)));
  return 0;
}

// The raw value read back as the literal of the property's type; a text's
// string is destroyed.
Literal ValueOf(StringTable& strings, uint32_t type, int64_t raw) {
  if (type == kTypeText) {
    const auto s = static_cast<HostString>(raw);
    Literal text = Literal::Text(strings.Deref(s));
    strings.Destroy(s);
    return text;
  }
  int64_t n = IsSixteenBit(type) ? static_cast<int16_t>(raw & 0xFFFF)
                                 : static_cast<int32_t>(raw & 0xFFFFFFFF);
  if (type == kTypeColor) n = static_cast<uint32_t>(raw & 0xFFFFFFFF);
  if (type == kTypeBool) n = n != 0 ? -1 : 0;
  return Literal::Number(n);
}

// Whether an element is given exactly when the property is indexed.
int32_t CheckElement(const PropertyDef& p, const int32_t* element) {
  const bool indexed = !p.standard && p.Has(kPropIndexed);
  if (indexed && element == nullptr) return kErrBadIndex;
  if (!indexed && element != nullptr) return kErrIllegalCall;
  return 0;
}

// Whether the property may be written now (the user's writes check the
// mode as well).
int32_t CheckWrite(const PropertyDef& p, int16_t mode, bool user) {
  const bool run = user && mode == kModeRun;
  if (p.standard) {
    const StandardPropertyDef& s = StandardProperty(p.number);
    if (user && s.design_read_only) return kErrReadOnly;
    if (run && s.run_read_only) return kErrNotAtRunTime;
    return 0;
  }
  if (run && p.Has(kPropNoRunWrite)) return kErrNotAtRunTime;
  if (!p.Has(kPropSetMessage) && !p.Has(kPropSetData)) return kErrReadOnly;
  return 0;
}

// The standard number of a method's name (1 to 4), N of "MethodN", or -1.
int MethodNumber(const std::string& name) {
  static constexpr const char* kNames[] = {"", "AddItem", "RemoveItem",
                                           "Refresh", "Move"};
  for (int i = 1; i < 5; ++i) {
    if (strcasecmp(name.c_str(), kNames[i]) == 0) return i;
  }
  if (strncasecmp(name.c_str(), "Method", 6) != 0 || name.size() <= 6 ||
      name.size() > 11) {
    return -1;
  }
  int number = 0;
  for (size_t i = 6; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number > 0xFFFF ? -1 : number;
}

}  // namespace

uint32_t PropertyType(const PropertyDef& p) {
  return p.standard ? StandardProperty(p.number).type : p.type();
}

int EnumLargest(const PropertyDef& p) {
  return p.standard ? StandardProperty(p.number).enum_largest : p.enum_largest;
}

// ---- The user's sets and gets ----

int32_t PropertyPath::Set(Control& c, int property, const int32_t* element,
                          const Literal& v, bool user) {
  if (property < 0 ||
      static_cast<size_t>(property) >= c.cls->properties.size()) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard && p.number == kStdReserved23) return kErrNoSuchProperty;
  int32_t r = CheckElement(p, element);
  if (r == 0) r = CheckWrite(p, mode_, user);
  HostLParam value = 0;
  std::string keep;
  if (r == 0) r = Convert(p, v, &value, &keep);
  if (r != 0) return r;
  if (element == nullptr) return SetRaw(c, property, value);
  ArrayPropertyRecord rec{value, 0, *element};
  return SetRaw(c, property, reinterpret_cast<HostLParam>(&rec));
}

int32_t PropertyPath::Get(Control& c, int property, const int32_t* element,
                          Literal* out) {
  if (property < 0 ||
      static_cast<size_t>(property) >= c.cls->properties.size()) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  int32_t r = CheckElement(p, element);
  if (r != 0) return r;
  int64_t raw = 0;
  if (element != nullptr) {
    ArrayPropertyRecord rec{0, 0, *element};
    r = GetRaw(c, property, &rec);
    raw = rec.value;
  } else {
    int32_t v = 0;
    r = GetRaw(c, property, &v);
    raw = v;
  }
  if (r != 0) return r;
  *out = ValueOf(strings_, PropertyType(p), raw);
  return 0;
}

// ---- The paths, shared with the controls' own calls ----

int32_t PropertyPath::SetRaw(Control& c, int property, HostLParam value) {
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard || p.Has(kPropSetMessage)) {
    return Dispatch(c, HM_SETPROPERTY, static_cast<HostWParam>(property),
                    value);
  }
  if (p.Has(kPropSetData)) return WriteData(c, p, value);
  return kErrReadOnly;
}

int32_t PropertyPath::GetRaw(Control& c, int property, void* dest) {
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard || p.Has(kPropGetMessage)) {
    return Dispatch(c, HM_GETPROPERTY, static_cast<HostWParam>(property),
                    reinterpret_cast<HostLParam>(dest));
  }
  if (p.Has(kPropGetData)) return ReadData(c, p, static_cast<int32_t*>(dest));
  return kErrWriteOnly;
}

int32_t PropertyPath::DefaultSet(Control& c, int property, HostLParam value) {
  if (property < 0 ||
      static_cast<size_t>(property) >= c.cls->properties.size()) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  if (p.standard) return StandardProperty(p.number).set(Access(), c, value);
  if (p.Has(kPropSetData)) return WriteData(c, p, value);
  return 0;
}

int32_t PropertyPath::DefaultGet(Control& c, int property, void* dest) {
  if (property < 0 ||
      static_cast<size_t>(property) >= c.cls->properties.size() ||
      dest == nullptr) {
    return kErrNoSuchProperty;
  }
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  auto* out = static_cast<int32_t*>(dest);
  if (p.standard) return StandardProperty(p.number).get(Access(), c, out);
  if (p.Has(kPropGetData)) return ReadData(c, p, out);
  return kErrWriteOnly;
}

// ---- The data block ----

int32_t PropertyPath::WriteData(Control& c, const PropertyDef& p,
                                HostLParam value) {
  uint8_t* at = c.data.get() + p.offset;
  const uint32_t type = p.type();
  if (type == kTypeText) {
    const HostString s =
        NewString(strings_, c, reinterpret_cast<const char*>(value));
    if (s == 0) return kErrOutOfMemory;
    HostString old;
    std::memcpy(&old, at, sizeof old);
    strings_.Destroy(old);
    std::memcpy(at, &s, sizeof s);
    return 0;
  }
  if (IsSixteenBit(type)) {
    const auto v = static_cast<int16_t>(value & 0xFFFF);
    std::memcpy(at, &v, sizeof v);
  } else {
    const auto v = static_cast<int32_t>(value & 0xFFFFFFFF);
    std::memcpy(at, &v, sizeof v);
  }
  return 0;
}

int32_t PropertyPath::ReadData(Control& c, const PropertyDef& p, int32_t* out) {
  const uint8_t* at = c.data.get() + p.offset;
  const uint32_t type = p.type();
  if (type == kTypeText) {
    HostString s;
    std::memcpy(&s, at, sizeof s);
    const HostString copy = NewString(strings_, c, strings_.Deref(s));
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

// ---- Methods ----

int32_t PropertyPath::CallMethod(Control& c, const std::string& name,
                                 const std::vector<Literal>& args) {
  const int number = MethodNumber(name);
  if (number < 0) return kErrNoSuchProperty;
  if (args.size() > kMethodArgsMax) return kErrIllegalCall;
  MethodParameters mp{};
  mp.count = static_cast<int32_t>(args.size()) + 1;
  std::vector<HostString> made;
  int32_t r = 0;
  for (size_t i = 0; i < args.size() && r == 0; ++i) {
    if (args[i].is_text) {
      const HostString s = NewString(strings_, c, args[i].text.c_str());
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

std::string PropertyPath::DisplayValue(Control& c, int property) {
  Literal v;
  const int32_t r = Get(c, property, nullptr, &v);
  if (r != 0) return "(error " + std::to_string(r) + ")";
  if (v.is_text) return v.text;
  const PropertyDef& p = c.cls->properties[static_cast<size_t>(property)];
  const uint32_t type = PropertyType(p);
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
