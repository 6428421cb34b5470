// A test build of lairun11 on a machine with little free memory: the DOS
// stand-in reports a largest free block of 30,000 bytes, below the 40,000
// the program asks for. The driver is compiled unchanged, its main renamed.
#include "platform/dos/dos_seams.h"

#define main LairunMain
#include "speedtest/lairun.cpp"
#undef main

int main() {
  dos::seams::SetLargestFree(30000);
  return LairunMain();
}
