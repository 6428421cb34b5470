// dos_network.cpp - the file-sharing installation check and the remote tests
// of drives and handles.
#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Fail;

uint16_t SharingInstalled() { return 0xFFFF; }

Status DriveAttributes(uint8_t /*drive*/, uint16_t* /*attributes*/) {
  return Fail(1);
}

Status HandleInformation(uint16_t /*handle*/, uint16_t* /*information*/) {
  return Fail(1);
}

}  // namespace dos
