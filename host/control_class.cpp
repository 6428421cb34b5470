// control_class.cpp - reading a control library's model with every
// reference checked against the bounds of the library's data.
#include "host/control_class.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "host/standard_members.h"

namespace host {
namespace {

// The library's data, read only through these checked accessors.
class DataView {
 public:
  // The view borrows the data and owns nothing, so the buffer has to outlive it. Null data is
  // accepted here, and every access then fails in Fits.
  DataView(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  // True when width bytes at ref lie inside the data. Reference 0 stands for none and never fits.
  // Subtracting from size_ instead of adding to ref keeps the test from wrapping: with size 100
  // and width 2, ref 98 passes (2 <= 2) and ref 99 fails (2 <= 1).
  bool Fits(uint32_t ref, uint32_t width) const {
    return data_ != nullptr && ref != 0 && ref <= size_ && width <= size_ - ref;
  }
  // Reads the low byte first whatever the machine's own order: bytes F0 7F give 0x7FF0.
  bool Word(uint32_t at, uint16_t* out) const {
    if (!Fits(at, 2)) return false;
    *out = static_cast<uint16_t>(data_[at] | data_[at + 1] << 8);
    return true;
  }
  // A zero-terminated text at ref; false when it does not end in the data.
  bool Text(uint32_t ref, std::string* out) const {
    if (!Fits(ref, 1)) return false;
    // The search stops at the end of the data, so a text without its zero is refused and not read
    // past the end.
    const void* end = std::memchr(data_ + ref, 0, size_ - ref);
    if (end == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(data_ + ref),
                static_cast<const uint8_t*>(end) - (data_ + ref));
    return true;
  }
  template <typename T>
  bool Record(uint32_t ref, T* out) const {
    if (!Fits(ref, sizeof(T))) return false;
    // Copied bytewise because ref may have any alignment. T must be a plain record whose layout
    // matches the one in the data.
    std::memcpy(out, data_ + ref, sizeof(T));
    return true;
  }
  // The entries of a list ended by 0.
  bool List(uint32_t ref, std::vector<uint16_t>* out) const {
    out->clear();
    // The loop ends even without a closing 0: at grows by 2 each round until Word fails at the end
    // of the data. On failure out keeps the entries read so far.
    for (uint32_t at = ref;; at += 2) {
      uint16_t e;
      if (!Word(at, &e)) return false;
      if (e == 0) return true;
      out->push_back(e);
    }
  }
  // Consecutive texts ended by an empty one.
  bool Texts(uint32_t ref, std::vector<std::string>* out) const {
    out->clear();
    for (uint32_t at = ref;;) {
      std::string t;
      if (!Text(at, &t)) return false;
      if (t.empty()) return true;
      // Steps over the text and its zero. This has to come before the move below, which leaves the
      // size of t unspecified.
      at += static_cast<uint32_t>(t.size()) + 1;
      out->push_back(std::move(t));
    }
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// Names an entry by its place in the list, as in "property 1", for faults found before its name is
// known.
std::string At(const char* what, size_t i) {
  return std::string(what) + " " + std::to_string(i);
}

// Fills p from one list entry, which is either a standard number or a reference to a PropertyInfo.
// The caller passes a fresh PropertyDef, since fields that do not apply are left untouched.
bool ReadProperty(const DataView& v, uint16_t entry, size_t i,
                  uint16_t data_size, PropertyDef* p, std::string* error) {
  if (entry >= kStandardLowest) {
    p->standard = true;
    // Standard numbers count down from the top: entry 0xFFFF is number 0, 0xFFFE is number 1.
    p->number = static_cast<uint8_t>(0xFFFF - entry);
    const StandardPropertyDef& s = StandardProperty(p->number);
    p->name = s.name;
    p->flags = s.type;
    return true;
  }
  PropertyInfo info;
  if (!v.Record(entry, &info)) {
    *error = At("property", i) + ": its record lies outside the library's data";
    return false;
  }
  if (!v.Text(info.name, &p->name)) {
    *error = At("property", i) + ": its name lies outside the library's data";
    return false;
  }
  if (p->name.empty()) {
    *error = At("property", i) + " has an empty name";
    return false;
  }
  const std::string who = "property " + p->name;
  p->flags = info.flags;
  p->offset = info.data_offset;
  const uint32_t type = p->type();
  // A width of 0 marks an unknown type, so the block check below can rely on a real width.
  if (TypeWidth(type) == 0) {
    *error = who + ": unknown value type " + std::to_string(type);
    return false;
  }
  // Either flag places the value in the control's data block. Without both, data_offset is stored
  // but not checked.
  const bool in_block = p->Has(kPropSetData) || p->Has(kPropGetData);
  if (in_block && p->Has(kPropIndexed)) {
    *error = who + ": an indexed property cannot live in the data block";
    return false;
  }
  // The value may end exactly at the end of the block. In a block of 4 bytes a 2-byte value fits
  // at offset 2 (4 > 4 is false) but not at offset 3 (5 > 4).
  if (in_block && info.data_offset + TypeWidth(type) > data_size) {
    *error = who + ": data block offset " + std::to_string(info.data_offset) +
             " lies outside the control's data block of " +
             std::to_string(data_size) + " bytes";
    return false;
  }
  // The largest value is not compared with the number of texts, so a value may go without one.
  // Reference 0 means there are no texts and leaves the list empty.
  p->enum_largest = info.enum_largest;
  if (info.enum_texts != 0 && !v.Texts(info.enum_texts, &p->enum_texts)) {
    *error = who + ": its enumeration texts do not end inside the data";
    return false;
  }
  return true;
}

bool ReadEvent(const DataView& v, uint16_t entry, size_t i, EventDef* e,
               std::string* error) {
  if (entry >= kStandardLowest) {
    // The range is checked on the full number, before it is narrowed to 8 bits and used to look up
    // the name. Entry 0xFFF0 gives 15.
    const unsigned n = 0xFFFFu - entry;
    if (n >= kStandardEventCount) {
      *error = At("event", i) + " names standard event " + std::to_string(n) +
               ", which does not exist";
      return false;
    }
    e->standard = true;
    e->number = static_cast<uint8_t>(n);
    e->name = StandardEventName(e->number);
    return true;
  }
  EventInfo info;
  if (!v.Record(entry, &info)) {
    *error = At("event", i) + ": its record lies outside the library's data";
    return false;
  }
  if (!v.Text(info.name, &e->name) || e->name.empty()) {
    *error = At("event", i) + ": its name is empty or lies outside the data";
    return false;
  }
  e->param_count = info.param_count;
  return true;
}

// Serves both properties and events, as each has a name. The first match wins, and ReadModel does
// not refuse duplicate names.
int FindName(const std::string& name, const auto& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (strcasecmp(items[i].name.c_str(), name.c_str()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// ReadProperty uses the 0 to detect unknown types, so a new type needs its case here before a
// model can use it.
int TypeWidth(uint32_t type) {
  switch (type) {
    case kTypeText:
      return 4;
    case kTypeShort:
      return 2;
    case kTypeLong:
      return 4;
    case kTypeBool:
      return 2;
    case kTypeColor:
      return 4;
    case kTypeEnum:
      return 2;
    default:
      return 0;
  }
}

int ControlClass::FindProperty(const std::string& name) const {
  return FindName(name, properties);
}

int ControlClass::FindEvent(const std::string& name) const {
  return FindName(name, events);
}

int ControlClass::FindStandard(uint8_t n) const {
  for (size_t i = 0; i < properties.size(); ++i) {
    // The standard flag has to be tested too: a property read from a record keeps number 0 and
    // would otherwise match standard property 0.
    if (properties[i].standard && properties[i].number == n) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int ControlClass::FindStandardEvent(uint8_t n) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].standard && events[i].number == n) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Checks run from the header fields to the two lists, filling out on the way, which is why a
// refusal leaves it half written. The class name is read early so that later messages can begin
// with it.
bool ReadModel(HostInstance instance, const ControlModel& model,
               const uint8_t* data, uint32_t size, ControlClass* out,
               std::string* error) {
  // List entries are 16-bit references and reach offsets up to 65535, so exactly 65536 bytes is
  // still accepted.
  if (size > 65536) {
    *error = "the library's data is larger than 64 KiB";
    return false;
  }
  const DataView v(data, size);
  if (model.version != kModelVersion) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", model.version);
    *error =
        std::string("model version ") + hex + " is not the host's version 0100";
    return false;
  }
  if (model.procedure == nullptr) {
    *error = "the model has no control procedure";
    return false;
  }
  if (!v.Text(model.class_name, &out->class_name) || out->class_name.empty()) {
    *error = "the class name is empty or lies outside the library's data";
    return false;
  }
  const std::string who = "control " + out->class_name + ": ";
  if (!v.Text(model.base_class, &out->base_class) || out->base_class.empty()) {
    *error = who + "the platform class name is empty or outside the data";
    return false;
  }
  // Reference 0 is no fault here, unlike for the two names above: the class name takes its place.
  if (model.default_name == 0) {
    out->default_name = out->class_name;
  } else if (!v.Text(model.default_name, &out->default_name)) {
    *error = who + "the default name lies outside the library's data";
    return false;
  }
  std::vector<uint16_t> entries;
  if (model.property_list != 0 && !v.List(model.property_list, &entries)) {
    *error = who + "the property list does not end inside the library's data";
    return false;
  }
  // The vector gets its full size at once, with fresh elements even if out was used before, and
  // ReadProperty fills them in place.
  out->properties.assign(entries.size(), PropertyDef{});
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!ReadProperty(v, entries[i], i, model.data_size, &out->properties[i],
                      error)) {
      *error = who + *error;
      return false;
    }
  }
  if (model.event_list != 0 && !v.List(model.event_list, &entries)) {
    *error = who + "the event list does not end inside the library's data";
    return false;
  }
  // entries is shared by both lists. Without an event list it still holds the property entries,
  // which would otherwise be read as events.
  if (model.event_list == 0) entries.clear();
  out->events.assign(entries.size(), EventDef{});
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!ReadEvent(v, entries[i], i, &out->events[i], error)) {
      *error = who + *error;
      return false;
    }
  }
  out->procedure = model.procedure;
  out->instance = instance;
  out->model_flags = model.model_flags;
  out->class_style = model.class_style;
  out->window_style = model.window_style;
  out->data_size = model.data_size;
  out->picture = model.picture;
  out->default_property = model.default_property;
  out->default_event = model.default_event;
  return true;
}

}  // namespace host
