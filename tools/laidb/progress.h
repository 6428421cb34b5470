// progress.h - a line on the terminal that shows long work is under way.
//
// The engine's requests run to their end inside one call, so for them what
// can be shown is what is being done and for how long ("laidb: packing X...
// 3.0 s"); work the tool does in steps of its own also shows how far it has
// come ("laidb: checking X... 41% 3.0 s"). The line is redrawn a few times a
// second on standard error, from a thread that never calls the engine. Nothing
// is shown when standard error is not a terminal, nor for work that ends within
// half a second; the line is erased at the end.
#ifndef TOOLS_LAIDB_PROGRESS_H
#define TOOLS_LAIDB_PROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace laidb {

class Progress {
 public:
  explicit Progress(std::string what);  // "packing X": what is being done
  ~Progress();                          // erases the line
  // done of total steps are behind.
  void Done(uint64_t done, uint64_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Draw(unsigned turn);  // with mutex_ held, or before the thread runs
  void Show(std::chrono::milliseconds delay);

  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_signal_;
  bool done_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::atomic<int> percent_{-1};  // -1: no fraction known
  std::thread thread_;
};

}  // namespace laidb

#endif  // TOOLS_LAIDB_PROGRESS_H
