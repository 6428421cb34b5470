// host_link.cpp - the library's copy of the host's table address, kept by
// VBHOSTLINK and read by every Host* call.
#include "controls/interface/control_library.h"

namespace {
const HostOperations* g_table = nullptr;
}  // namespace

extern "C" void HOST_API VBHOSTLINK(const HostOperations* table) {
  g_table = table;
}

const HostOperations* HostTable() { return g_table; }
