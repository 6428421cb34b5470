// dos_system.cpp - version, date, handle count and the environment block.
//
// The environment block is built from environ on each call (the engine asks
// rarely), so it always shows the environment as it is now; a seam may put
// another block in its place. The span stays valid until the next call.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos/dos_internal.h"

extern char** environ;

namespace dos {

using internal::Layer;

namespace {

// DOS 5.00: what Windows 3.x ran over most often; 3.30 is the least the
// engine accepts.
constexpr uint16_t kVersion = 0x0500;

}  // namespace

uint16_t Version() {
  const internal::SeamState& s = Layer().seams;
  return s.armed && s.version_set ? s.version : kVersion;
}

Date Today() {
  const internal::SeamState& s = Layer().seams;
  if (s.armed && s.date_set) return s.date;
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return Date{static_cast<uint16_t>(local.tm_year + 1900),
              static_cast<uint8_t>(local.tm_mon + 1),
              static_cast<uint8_t>(local.tm_mday)};
}

Status SetHandleCount(uint16_t count) {
  // Descriptors 0 to count - 1 must be possible; raise the soft limit as far
  // as the hard one allows. Never fails: DOS grants what it can.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t wanted = count;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted
                         ? wanted
                         : limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
  return 0;
}

std::span<const char> Environment() {
  internal::LayerState& layer = Layer();
  if (layer.seams.armed && layer.seams.environment_set)
    return {layer.seams.environment.data(), layer.seams.environment.size()};
  std::vector<char>& block = layer.environment;
  block.clear();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const size_t length = std::strlen(*entry);
    if (length == 0) continue;  // an empty entry would end the block early
    block.insert(block.end(), *entry, *entry + length + 1);
  }
  block.push_back('\0');
  return {block.data(), block.size()};
}

}  // namespace dos
