// Names and numbers of the finder's resources and of the controls of its
// window, shared by the resource script and the code.
#ifndef TOOLS_VBLOCATOR_FINDER_RESOURCES_H
#define TOOLS_VBLOCATOR_FINDER_RESOURCES_H

#define FINDER_TEMPLATE "LOCATOR"
#define FINDER_CLASS "VBLocator"
#define FINDER_CURSOR "LOC"
#define FINDER_ICON "LOCIC"

#define ID_LOCATOR 101
#define ID_QUIT 102
#define ID_REPORT 103
#define ID_STATUS 104
#define ID_ABOUT 105

#endif  // TOOLS_VBLOCATOR_FINDER_RESOURCES_H
