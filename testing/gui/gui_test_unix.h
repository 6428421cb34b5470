// The Unix side of the test tools: the X display (state, images, XTest
// input), files and child processes. Included by gui_test_tools.cpp only;
// it names no Windows type, so that its sources need no Windows header.
#ifndef TESTING_GUI_GUI_TEST_UNIX_H
#define TESTING_GUI_GUI_TEST_UNIX_H

#include <cstdint>
#include <string>
#include <vector>

namespace gui_test::unix_side {

// Reads a rectangle of the root window as 0x00RRGGBB.
bool ReadRoot(int x, int y, int width, int height,
              std::vector<std::uint32_t>& out);
// The cursor shown now: pixels 0x00RRGGBB, 0xFF000000 where transparent.
bool ReadCursor(int& width, int& height, int& hot_x, int& hot_y,
                std::vector<std::uint32_t>& out);
// Input: a pointer move, a button or key change by X keysym, a flush.
void Motion(int x, int y);
void ButtonChange(int button, bool down);
// False when the keysym names no key of the display.
bool KeyChange(unsigned long keysym, bool down);
// The keysym is the shifted meaning of its key.
bool NeedsShift(unsigned long keysym);
unsigned long Keysym(const char* name);
void Flush();
void SleepMs(int ms);

std::string Environment(const char* name);
bool MakeFolder(const std::string& path);
std::string ThisProgramFolder();
std::vector<std::uint8_t> ReadFile(const std::string& path);
void RemoveFile(const std::string& path);

// Child processes: the child's pid and the read end of its standard output,
// -1 on failure.
int Spawn(const std::vector<std::string>& argv, int* out_fd);
// Appends what the child wrote: 1 some was read, 0 the time is up, -1 its end.
int ReadSome(int fd, std::string& buffer, int timeout_ms);
// Its exit code; -1 when the time is up.
int WaitChild(int pid, int timeout_ms);
void KillChild(int pid);
void CloseFd(int fd);

}  // namespace gui_test::unix_side

#endif  // TESTING_GUI_GUI_TEST_UNIX_H
