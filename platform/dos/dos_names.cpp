// dos_names.cpp - DOS file names onto system names.
//
// '\' is a path separator ('.\BINTEST.DBB' is './BINTEST.DBB'); otherwise a
// name is used as given, case-sensitive.
#include <sys/stat.h>

#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

bool SystemName(const char* name, char (&out)[kPathCapacity]) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i + 1 >= kPathCapacity) return false;
    out[i] = name[i] == '\\' ? '/' : name[i];
  }
  out[i] = '\0';
  return true;
}

bool ParentExists(const char* system_name) {
  const char* slash = std::strrchr(system_name, '/');
  if (slash == nullptr) return true;
  if (slash == system_name) return true;  // the root
  char parent[kPathCapacity];
  const size_t length = static_cast<size_t>(slash - system_name);
  std::memcpy(parent, system_name, length);
  parent[length] = '\0';
  struct stat st {};
  return stat(parent, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace dos::internal
