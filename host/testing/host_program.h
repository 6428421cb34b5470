// host_program.h - what tests of the host program on the real platform share:
// a folder of the test's own for its files, whole-file reads and writes, the
// program's path and a wait for a line of its output. Header only; used by
// the host's own end-to-end tests and by the controls' tests in the host.
#ifndef HOST_TESTING_HOST_PROGRAM_H
#define HOST_TESTING_HOST_PROGRAM_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/gui/gui_test_tools.h"

namespace host_program {

// A folder named name under the test artifacts, made when missing; "" when
// it cannot be made.
inline std::string Folder(const std::string& name) {
  // std::filesystem is not for code built with the platform's headers.
  std::string dir = gui_test::ArtifactPath(name);
  std::string command = "mkdir -p '" + dir + "'";
  if (std::system(command.c_str()) != 0) return "";
  return dir;
}

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The host program, built beside the test programs.
inline std::string HostPath() {
  return gui_test::ProgramFolder() + "/host.exe.so";
}

// Reads lines until one equals want, adding each to *seen; false when the
// output ends first (10 s without a line).
inline bool ReadUntil(gui_test::Program& p, const std::string& want,
                      std::string* seen) {
  std::string line;
  while (p.ReadLine(line, 10000)) {
    *seen += line + "\n";
    if (line == want) return true;
  }
  return false;
}

}  // namespace host_program

#endif  // HOST_TESTING_HOST_PROGRAM_H
