// progress.cpp - the display thread of Progress.
#include "tools/laidb/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace laidb {

namespace {

// Draws a progress line on standard error from a separate thread, and only when that is a
// terminal. Show waits out the delay first, so a short job stays silent, then redraws about every
// 200 ms with the percentage Done last stored. The destructor ends the thread and clears the line.
std::chrono::milliseconds Delay() {
  const char* setting = std::getenv("LAIDB_PROGRESS_DELAY");
  char* end = nullptr;
  const long ms = setting != nullptr ? std::strtol(setting, &end, 10) : -1;
  if (setting == nullptr || *end != '\0' || ms < 0)
    return std::chrono::milliseconds(500);
  return std::chrono::milliseconds(ms);
}

}  // namespace

Progress::Progress(std::string what)
    : what_(std::move(what)), start_(std::chrono::steady_clock::now()) {
  if (!isatty(STDERR_FILENO)) return;
  const std::chrono::milliseconds delay = Delay();
  // Drawn before the thread starts, so even the shortest job shows a line and two threads never
  // draw at once.
  if (delay.count() == 0) Draw(0);
  thread_ = std::thread([this, delay] { Show(delay); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    // Setting done_ under the mutex keeps Show from missing the signal between its test and its
    // wait.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  done_signal_.notify_one();
  thread_.join();
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::Done(uint64_t done, uint64_t total) {
  // A total of 0 would divide by zero, so it leaves the percentage as it was.
  if (total > 0) percent_ = static_cast<int>(done * 100 / total);
}

void Progress::Draw(unsigned turn) {
  using namespace std::chrono;
  static const char kSpinner[] = "|/-\\";
  const double seconds =
      duration_cast<milliseconds>(steady_clock::now() - start_).count() / 1e3;
  const int percent = percent_;
  if (percent >= 0)
    std::fprintf(stderr, "\r\033[Klaidb: %s... %d%% %.1f s", what_.c_str(),
                 percent, seconds);
  else
    std::fprintf(stderr, "\r\033[Klaidb: %s... %c %.1f s", what_.c_str(),
                 kSpinner[turn % 4], seconds);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Show(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (done_signal_.wait_for(lock, delay, [this] { return done_; })) return;
  for (unsigned turn = 1; !done_; ++turn) {
    Draw(turn);
    done_signal_.wait_for(lock, std::chrono::milliseconds(200),
                          [this] { return done_; });
  }
}

}  // namespace laidb
