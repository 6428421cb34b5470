// The DOS services stand-in (being built).
#include "platform/dos/dos.h"
