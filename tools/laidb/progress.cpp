// progress.cpp - the display thread of Progress.
#include "tools/laidb/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace laidb {

Progress::Progress(std::string what) : what_(std::move(what)) {
  if (isatty(STDERR_FILENO)) thread_ = std::thread([this] { Show(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  done_signal_.notify_one();
  thread_.join();
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::Show() {
  using namespace std::chrono;
  const auto start = steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  if (done_signal_.wait_for(lock, milliseconds(500), [this] { return done_; }))
    return;
  const char* const kSpinner = "|/-\\";
  for (unsigned turn = 0; !done_; ++turn) {
    const double seconds =
        duration_cast<milliseconds>(steady_clock::now() - start).count() / 1e3;
    std::fprintf(stderr, "\r\033[Klaidb: %s... %c %.1f s", what_.c_str(),
                 kSpinner[turn % 4], seconds);
    std::fflush(stderr);
    shown_ = true;
    done_signal_.wait_for(lock, milliseconds(200), [this] { return done_; });
  }
}

}  // namespace laidb
