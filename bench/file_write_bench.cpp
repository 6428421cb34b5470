// 1,000,000 writes of 16 bytes: through request 106 (FileWrite) against the
// same writes issued directly with pwrite, in one run. Prints both times and
// the ratio. Usage: file_write_bench [count]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "engine/core/engine_call.h"

namespace {

using bench::Seconds;

// One pack serves create, open, write and close, so whatever the open leaves in it carries over to
// the writes without being copied here. Any failure before the close ends the program.
double EngineWrites(const char* name, long count) {
  FilePack pack{};
  pack.func = OP_FILE_CREATE;
  pack.filename = name;
  if (EngineCall(&pack) != 0) std::exit(1);
  pack.func = OP_FILE_OPEN;
  pack.mode = 0x12;
  if (EngineCall(&pack) != 0) std::exit(1);
  // Fifteen characters and the closing zero fill the array, so sizeof record is 16, the same size
  // the pwrite loop uses.
  char record[16] = "0123456789abcde";
  pack.buffer = record;
  pack.count = sizeof record;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    pack.func = OP_FILE_WRITE;
    if (EngineCall(&pack) != 0) std::exit(1);
  }
  // Read before the close request, so neither opening nor closing counts; PwriteWrites takes its
  // time at the same points.
  const double seconds = Seconds(start);
  pack.func = OP_FILE_CLOSE;
  (void)EngineCall(&pack);
  return seconds;
}

double PwriteWrites(const char* name, long count) {
  // O_EXCL makes this fail when the file exists, so main must unlink the name before each round.
  const int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(1);
  char record[16] = "0123456789abcde";
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    // Record i goes to byte i * 16, record 3 to byte 48; a short write also ends the program.
    if (pwrite(fd, record, sizeof record, i * 16) != 16) std::exit(1);
  }
  const double seconds = Seconds(start);
  close(fd);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (bench::StartEngine() != 0) return 1;
  const std::string base = bench::RunFileStem("file_write_bench");
  const std::string a = base + ".engine", b = base + ".pwrite";
  // Alternate, and keep the better of two rounds of each.
  double engine = 1e9, floor = 1e9;
  for (int round = 0; round < 2; ++round) {
    // Both names are new in the first round, so unlink may fail and its result is ignored.
    unlink(a.c_str());
    unlink(b.c_str());
    floor = std::min(floor, PwriteWrites(b.c_str(), count));
    engine = std::min(engine, EngineWrites(a.c_str(), count));
  }
  unlink(a.c_str());
  unlink(b.c_str());
  std::printf("writes of 16 bytes: %ld\n", count);
  std::printf("request 106 (FileWrite): %.3f s (%.2f us each)\n", engine,
              engine * 1e6 / count);
  std::printf("pwrite directly:         %.3f s (%.2f us each)\n", floor,
              floor * 1e6 / count);
  std::printf("ratio engine / pwrite:   %.3f\n", engine / floor);
  return 0;
}
