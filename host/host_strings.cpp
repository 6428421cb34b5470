// host_strings.cpp - HostStrings by number.
#include "host/host_strings.h"

#include <cstring>

namespace host {

// Hands out numbers for copied texts and finds the texts again by number. next_ starts at 1 and
// rises with each string made, so after the last number it wraps to 0 and Create refuses from then
// on. Locks are only counted: Destroy and ReleaseOwner erase a locked string too.
HostString StringTable::Create(uint16_t owner, const char* text) {
  if (next_ == 0) return 0;  // every number has been used
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
  if (!copy) return 0;
  if (n != 0) std::memcpy(copy.get(), text, n);
  copy[n] = 0;
  const HostString s = next_++;
  strings_.emplace(s, Entry{owner, 0, std::move(copy)});
  return s;
}

void StringTable::Destroy(HostString s) { strings_.erase(s); }

char* StringTable::Deref(HostString s) {
  auto it = strings_.find(s);
  if (it == strings_.end()) {
    // Callers get a writable address, so the shared empty text is ended afresh each time it is
    // given out.
    empty_[0] = 0;
    return empty_;
  }
  return it->second.text.get();
}

char* StringTable::Lock(HostString s) {
  auto it = strings_.find(s);
  if (it != strings_.end()) ++it->second.locks;
  return Deref(s);
}

void StringTable::Unlock(HostString s) {
  auto it = strings_.find(s);
  if (it != strings_.end() && it->second.locks > 0) --it->second.locks;
}

int StringTable::Locks(HostString s) const {
  auto it = strings_.find(s);
  return it == strings_.end() ? 0 : it->second.locks;
}

int StringTable::ReleaseOwner(uint16_t owner) {
  int n = 0;
  for (auto it = strings_.begin(); it != strings_.end();) {
    if (it->second.owner == owner) {
      it = strings_.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

}  // namespace host
