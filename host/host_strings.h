// host_strings.h - the host's table of HostStrings.
//
// Owns every text handed out as a HostString. A number is never reused
// while the table lives, so a stale number is recognised as unknown rather
// than reaching another text. Texts never move: an address from Deref stays
// valid until the string is destroyed.
//
// Invariants: live() is the number of strings created and not destroyed;
// each string records the owner (the form number) given at creation, and
// ReleaseOwner destroys what is left of an owner's strings.
#ifndef HOST_HOST_STRINGS_H
#define HOST_HOST_STRINGS_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "controls/interface/host_types.h"

namespace host {

class StringTable {
 public:
  // A new string holding a copy of text (null: empty). 0 when the table is
  // full (2^32 - 1 numbers were used).
  HostString Create(uint16_t owner, const char* text);
  void Destroy(HostString s);
  // The text; an empty text for 0 or an unknown number.
  char* Deref(HostString s);
  char* Lock(HostString s);
  void Unlock(HostString s);
  int Locks(HostString s) const;
  // Destroys the strings still owned by owner; returns how many.
  int ReleaseOwner(uint16_t owner);
  size_t live() const { return strings_.size(); }

 private:
  struct Entry {
    uint16_t owner;
    int locks;
    std::unique_ptr<char[]> text;
  };
  std::unordered_map<HostString, Entry> strings_;
  HostString next_ = 1;
  char empty_[1] = {0};
};

}  // namespace host

#endif  // HOST_HOST_STRINGS_H
