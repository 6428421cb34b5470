// The Unix side of the test tools (gui_test_unix.h).
#include "platform/win16/unix_side.h"

#include "testing/gui/gui_test_unix.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Does the display, file and child-process work of the test tools with X11 and POSIX calls. The
// display functions share one connection, opened on first use; without it the readers return false
// and input does nothing. Each input function sends an XTest event and then calls Flush, which
// waits until the server has handled it. For a child, Spawn hands the caller a pid and a pipe end,
// which the caller must later reap and close.
extern char** environ;

namespace gui_test::unix_side {
namespace {

Display* TheDisplay() {
  // Opened once per process; a failed attempt is not repeated.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

long NowMs() {
  timespec t;
  // The monotonic clock keeps changes of the system time from stretching or cutting a wait.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

}  // namespace

bool ReadRoot(int x, int y, int width, int height,
              std::vector<std::uint32_t>& out) {
  Display* d = TheDisplay();
  if (!d || width <= 0 || height <= 0) return false;
  XSync(d, False);
  // The rectangle must lie inside the root window, or the server answers with BadMatch instead of
  // an image.
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height,
                            AllPlanes, ZPixmap);
  if (!image) return false;
  out.resize(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      out[row * width + col] = XGetPixel(image, col, row) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}

bool ReadCursor(int& width, int& height, int& hot_x, int& hot_y,
                std::vector<std::uint32_t>& out) {
  Display* d = TheDisplay();
  int event_base = 0, error_base = 0;
  if (!d || !XFixesQueryExtension(d, &event_base, &error_base)) return false;
  XSync(d, False);
  XFixesCursorImage* c = XFixesGetCursorImage(d);
  if (!c) return false;
  width = c->width;
  height = c->height;
  hot_x = c->xhot;
  hot_y = c->yhot;
  out.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto argb = static_cast<std::uint32_t>(c->pixels[i]);
    // Alpha below 128 counts as transparent: 0x80102030 becomes 0x00102030, 0x7F102030 becomes
    // 0xFF000000. Shown pixels have a zero top byte, so they cannot equal the marker.
    out[i] = (argb >> 24) < 128 ? 0xFF000000u : argb & 0xFFFFFF;
  }
  XFree(c);
  return true;
}

void Motion(int x, int y) {
  if (Display* d = TheDisplay()) XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  Flush();
}

void ButtonChange(int button, bool down) {
  if (Display* d = TheDisplay())
    XTestFakeButtonEvent(d, button, down, CurrentTime);
  Flush();
}

unsigned long Keysym(const char* name) { return XStringToKeysym(name); }

// Compares the key's plain and shifted meanings in the first layout group: 'A' is found only at
// level 1, so true; 'a' sits at level 0, so false. A keysym without a key gives false.
bool NeedsShift(unsigned long keysym) {
  Display* d = TheDisplay();
  KeyCode code = d ? XKeysymToKeycode(d, keysym) : 0;
  return code != 0 && XkbKeycodeToKeysym(d, code, 0, 0) != keysym &&
         XkbKeycodeToKeysym(d, code, 0, 1) == keysym;
}

bool KeyChange(unsigned long keysym, bool down) {
  Display* d = TheDisplay();
  if (!d) return false;
  // A keycode names a key, not a character: 'a' and 'A' usually share one, so the caller must hold
  // Shift.
  KeyCode code = XKeysymToKeycode(d, keysym);
  if (code == 0) return false;
  XTestFakeKeyEvent(d, code, down, CurrentTime);
  Flush();
  return true;
}

void Flush() {
  if (Display* d = TheDisplay()) XSync(d, False);
}

void SleepMs(int ms) {
  // nanosleep wants nanoseconds below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool MakeFolder(const std::string& path) {
  // Makes one level only, so the parent must exist; a path already there counts as success.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string ThisProgramFolder() {
  Dl_info info{};
  // Looks up the loaded module that contains this function, so the result does not depend on the
  // current folder.
  if (!dladdr(reinterpret_cast<void*>(&ThisProgramFolder), &info) ||
      !info.dli_fname)
    return ".";
  std::string path = info.dli_fname;
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    data.insert(data.end(), buffer, buffer + n);
  std::fclose(f);
  return data;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

int Spawn(const std::vector<std::string>& argv, int* out_fd) {
  int pipe_fds[2];
  // Both ends close when a program is executed; the copy that dup2 puts on descriptor 1 lacks the
  // flag and stays open as the child's output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, reading would never reach the end of the output.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    return -1;
  }
  *out_fd = pipe_fds[0];
  return pid;
}

int ReadSome(int fd, std::string& buffer, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  // A signal during the wait is reported like an elapsed time, so the caller simply tries again.
  if (n == 0 || (n < 0 && errno == EINTR)) return 0;
  if (n < 0) return -1;
  char chunk[4096];
  ssize_t got = read(fd, chunk, sizeof chunk);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // Zero bytes mean that every write end is closed.
  if (got <= 0) return -1;
  buffer.append(chunk, static_cast<std::size_t>(got));
  return 1;
}

int WaitChild(int pid, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal is reported as a shell does: SIGKILL (9) gives 137.
    if (r == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    // Checked after waitpid, so a timeout of 0 still collects a child that has already ended.
    if (NowMs() > deadline) return -1;
    SleepMs(5);
  }
}

void KillChild(int pid) {
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait ends, and reaping leaves no zombie.
  waitpid(pid, nullptr, 0);
}

void CloseFd(int fd) { close(fd); }

}  // namespace gui_test::unix_side
