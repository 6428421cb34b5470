// picklist.h - the library picklist as its parts see one another: the
// exports, and the window work the library's entries hand the members as
// their services.
//
// Exports (picklist.spec): VBINITCC and VBHOSTLINK (the host's start and
// link), WEP (the library's exit routine) and PICKLISTPROC (the control
// procedure, host signature). Everything runs on the host's one thread.
#ifndef CONTROLS_PICKLIST_PICKLIST_H
#define CONTROLS_PICKLIST_PICKLIST_H

#include <cstdint>

#include "controls/interface/host_types.h"

namespace picklist {

// Invalidates the whole window, with erasing.
void InvalidateWhole(HostWindow window);

}  // namespace picklist

extern "C" {
int32_t HOST_API VBINITCC(uint16_t version, uint16_t runtime);
int32_t HOST_API WEP(int16_t);
int32_t HOST_API PICKLISTPROC(HostControl control, HostWindow window,
                              uint16_t message, HostWParam wparam,
                              HostLParam lparam);
}

#endif  // CONTROLS_PICKLIST_PICKLIST_H
