// control_library.h - what a control library is, how it is built, and how
// the host loads and starts it.
//
// A control library is a Wine library (NAME.dll.so), built with winegcc from
// the library's sources, a .spec file that lists its exports, and its .rc
// resources (dialog templates, toolbox pictures); in CMake, one call of
// add_control_library() (cmake/control_library.cmake) builds it, its plain
// parts and their tests, and links the controlhost library (host_link.cpp,
// model_image.cpp). controls/interface/test_control/ is the folder a new
// library copies.
//
// Exports every control library has (in its .spec, stdcall):
//   VBHOSTLINK(ptr)        - below; provided by host_link.cpp.
//   VBINITCC(long long)    - its start: two 16-bit arguments, the host's
//                            version (0x0100) and 0 when design-time property
//                            editors may be opened (design mode), nonzero in
//                            run mode. Returns the result of
//                            HostRegisterModel, nonzero on success.
// Other exports (control and window procedures) are the library's own.
//
// Loading, in the host (host/): the library is loaded by its path
// with the platform's LoadLibrary, which runs the library's start routine
// (DllMain: keep the instance handle, report success); then VBHOSTLINK with
// the table; then VBINITCC with the mode's argument. A library that lacks
// either export is unloaded again; one whose VBINITCC returns 0 makes the
// form that needs it fail to load (with the host's reason, e.g. the fault
// of a refused model). Libraries stay loaded until the host ends, and a
// library is started once however many forms name it.
#ifndef CONTROLS_INTERFACE_CONTROL_LIBRARY_H
#define CONTROLS_INTERFACE_CONTROL_LIBRARY_H

#include <cstdint>

#include "controls/interface/host_operations.h"
#include "controls/interface/host_types.h"

inline constexpr uint16_t kHostVersion = 0x0100;

// Keeps the host's table for the Host* calls of host_operations.h. Called
// once by the host before VBINITCC; a second call replaces the table.
extern "C" void HOST_API VBHOSTLINK(const HostOperations* table);

// The export names and their signatures as the host calls them.
inline constexpr const char* kExportHostLink = "VBHOSTLINK";
inline constexpr const char* kExportInit = "VBINITCC";
using HostLinkFn = void(HOST_API*)(const HostOperations* table);
using InitControlsFn = int32_t(HOST_API*)(uint16_t version, uint16_t runtime);

#endif  // CONTROLS_INTERFACE_CONTROL_LIBRARY_H
