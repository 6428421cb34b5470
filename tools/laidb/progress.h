// progress.h - a line on the terminal that shows long work is under way.
//
// The engine's requests run to their end inside one call, so what can be
// shown is what is being done and for how long: "laidb: packing X... 3 s",
// redrawn a few times a second on standard error, from a thread that never
// calls the engine. Nothing is shown when standard error is not a terminal,
// nor for work that ends within half a second; the line is erased at the end.
#ifndef TOOLS_LAIDB_PROGRESS_H
#define TOOLS_LAIDB_PROGRESS_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace laidb {

class Progress {
 public:
  explicit Progress(std::string what);  // "packing X": what is being done
  ~Progress();                          // erases the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Show();

  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_signal_;
  bool done_ = false;
  bool shown_ = false;
  std::thread thread_;
};

}  // namespace laidb

#endif  // TOOLS_LAIDB_PROGRESS_H
