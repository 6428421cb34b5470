// Test seams of the DOS services stand-in (being built).
#include "platform/dos/dos_seams.h"
