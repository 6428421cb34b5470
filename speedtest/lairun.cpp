// lairun.cpp - the add-and-reindex speed test, one driver built twice.
//
// The newer build (LAIRUN_NEWER_BUILD = 1, program lairun11) asks whether
// to index with its embedded collate table; the older build (lairun10) never
// asks and always lets the engine use the system's table. Everything else
// is shared: create ".\BINTEST.DBB" with a signed 32-bit CODENUMBER field and
// an 11-byte CODENAME, a unique signed index ".\BINTEST.IX1" over CODENUMBER,
// add the records the user asks for, rebuild the index, then walk and search
// it.
//
// Every engine request from level 110 on is checked except the deletions of
// level 130 and the final shut-down; the first failure prints the status and
// the level of the step and ends the program with exit code 1, leaving open
// files as they are. A run that gets through every step prints "Okay." and
// ends with exit code 0.
//
// All of the driver's state is static and zero at program start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/engine_call.h"

#ifndef LAIRUN_NEWER_BUILD
#define LAIRUN_NEWER_BUILD 0
#endif

namespace {

constexpr bool kNewerBuild = LAIRUN_NEWER_BUILD != 0;

constexpr const char* kDataName = ".\\BINTEST.DBB";
constexpr const char* kIndexName = ".\\BINTEST.IX1";
constexpr uint16_t kOpenMode = OPEN_READ_WRITE | SHARE_DENY_NONE;  // 0x42
constexpr uint16_t kKeyFlags = KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED;
constexpr uint32_t kMemoryNeeded = 40000;
constexpr size_t kLineBufferSize = 130;  // one line, cut to 129 characters
constexpr size_t kRecordLength = 16;
constexpr size_t kCodeNumberOffset = 1;
constexpr size_t kCodeNameOffset = 5;
constexpr size_t kCodeNameLength = 11;

// Steps, as printed in the error line.
enum Level : uint16_t {
  kLevelMemory = 100,
  kLevelStart = 110,
  kLevelDelete = 130,
  kLevelCreateData = 1000,
  kLevelOpenData = 1010,
  kLevelCreateIndex = 1100,
  kLevelOpenIndex = 1110,
  kLevelAdd = 1200,
  kLevelReindex = 1210,
  kLevelFirstFive = 1300,
  kLevelLastFive = 1310,
  kLevelFindLast = 1311,
  kLevelFindFive = 1312,
};

struct DriverState {
  uint16_t level;
  FieldDescriptor fields[2];
  uint8_t record[kRecordLength];
  uint8_t key[64];
  char line[kLineBufferSize];
  uint8_t collate[256];
  bool use_embedded_table;
  uint16_t data_handle;
  uint16_t index_handle;
  PackHeader exit_pack;
  AccessPack ap;
  OpenDataPack open_data;
  OpenIndexPack open_index;
  MemoryPack memory;
  InitPack init;
  CreateIndexPack create_index;
  CreateDataPack create_data;
  FilePack file;
};

DriverState state;

void SetField(FieldDescriptor& field, const char* name, char type,
              uint8_t length) {
  std::memcpy(field.name, name, std::strlen(name));
  field.type = static_cast<uint8_t>(type);
  field.length = length;
}

// The embedded table: identity, with lower-case letters sorting as capitals
// and the accented letters and symbols of code page 437 as their base
// characters.
void BuildEmbeddedTable() {
  static constexpr char kHigh[] = "CUEAAAACEEEIIIAAEAAOOOUUYOU$$$$$AIOUNN";
  for (int c = 0; c < 256; ++c) state.collate[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c)
    state.collate[c] = static_cast<uint8_t>(c - 'a' + 'A');
  for (int c = 0x80; c <= 0xA5; ++c)
    state.collate[c] = static_cast<uint8_t>(kHigh[c - 0x80]);
  state.collate[0xA8] = '?';
  state.collate[0xAD] = '!';
  state.collate[0xAE] = '"';
  state.collate[0xAF] = '"';
  state.collate[0xE1] = 'S';
}

// Reads one line into the line buffer, without its newline; the rest of a
// line longer than 129 characters is read and dropped. End of input gives an
// empty line.
void ReadLine() {
  std::fflush(stdout);
  size_t used = 0;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    if (used < kLineBufferSize - 1) state.line[used++] = static_cast<char>(c);
  }
  state.line[used] = '\0';
}

// Leading blanks, an optional sign, then digits up to the first other
// character; the value wraps as a 32-bit number does.
int32_t LineToNumber() {
  const char* p = state.line;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

[[noreturn]] void Fail(uint16_t status) {
  std::printf("Error: %u at level %u while performing ", status, state.level);
  if (state.level == kLevelMemory)
    std::printf("a memory request of 140K.\n");
  else
    std::printf("(See source)\n");
  std::exit(1);
}

void Check(uint16_t result) {
  if (result != 0) Fail(result);
}

int32_t CodeNumber() {
  int32_t value;
  std::memcpy(&value, state.record + kCodeNumberOffset, sizeof value);
  return value;
}

void SetCodeNumber(int32_t value) {
  std::memcpy(state.record + kCodeNumberOffset, &value, sizeof value);
}

void PrintRecordLine() {
  std::printf("%7lu %7ld %.10s\n", static_cast<unsigned long>(state.ap.recno),
              static_cast<long>(CodeNumber()),
              reinterpret_cast<const char*>(state.record + kCodeNameOffset));
}

uint16_t Access(uint16_t func) {
  state.ap.func = func;
  return EngineCall(&state.ap);
}

unsigned long Seconds() {
  return static_cast<unsigned long>(std::time(nullptr));
}

// Five keys from one end: the first request, then the step request while
// the status stays 0; reaching the far end (end_status) is no failure.
void ReadFive(uint16_t first, uint16_t step, uint16_t end_status) {
  uint16_t status = Access(first);
  PrintRecordLine();
  for (int count = 1; status == 0 && count < 5; ++count) {
    status = Access(step);
    PrintRecordLine();
  }
  if (status == end_status) status = 0;
  Check(status);
}

void Run() {
  SetField(state.fields[0], "CODENUMBER", 'B', 4);
  SetField(state.fields[1], "CODENAME", 'C', kCodeNameLength);

  std::printf(
      "%s - LONG INT, SIGNED, UNIQUE long int, add/reindex speed test\n",
      kNewerBuild ? "QT_LAI11" : "QT_LAI10");
  std::printf(
      "--uses non-standard data files with binary field values, not DBF\n");
  std::printf(">> USING DIRECTORY : .\\ \n\n");

  state.level = kLevelMemory;
  state.memory.func = OP_MEMORY;
  EngineCall(&state.memory);
  std::printf("memory avail   : %lu\n",
              static_cast<unsigned long>(state.memory.memsize));
  if (state.memory.memsize < kMemoryNeeded) Fail(ERR_NOT_ENOUGH_MEMORY);

  if (kNewerBuild) {
    std::printf(
        "Override machine default collate and use embedded table? (Y/N)");
    ReadLine();
    if (state.line[0] == 'y' || state.line[0] == 'Y') {
      state.use_embedded_table = true;
      BuildEmbeddedTable();
      std::printf("Using embedded collate table (country code=001)\n");
    } else {
      std::printf("Using machine default collate table\n");
    }
  }

  state.level = kLevelStart;
  state.init.func = OP_INIT;
  state.init.maxfiles = 0;
  Check(EngineCall(&state.init));

  state.level = kLevelDelete;
  state.file.func = OP_FILE_DELETE;
  state.file.filename = kDataName;
  (void)EngineCall(&state.file);
  state.file.func = OP_FILE_DELETE;
  state.file.filename = kIndexName;
  (void)EngineCall(&state.file);

  state.level = kLevelCreateData;
  state.create_data.func = OP_CREATE_DATA;
  state.create_data.filename = kDataName;
  state.create_data.fieldcount = 2;
  state.create_data.fieldlist = state.fields;
  state.create_data.fileid = 0xFF;
  Check(EngineCall(&state.create_data));

  state.level = kLevelOpenData;
  state.open_data.func = OP_OPEN_DATA;
  state.open_data.filename = kDataName;
  state.open_data.mode = kOpenMode;
  Check(EngineCall(&state.open_data));
  state.data_handle = state.open_data.handle;

  state.level = kLevelCreateIndex;
  state.create_index.func = OP_CREATE_INDEX;
  state.create_index.filename = kIndexName;
  state.create_index.keyexpression = "CODENUMBER";
  state.create_index.datahandle = state.data_handle;
  state.create_index.keyflags = kKeyFlags;
  if (state.use_embedded_table) {
    state.create_index.codepage = 437;
    state.create_index.countrycode = 1;
    state.create_index.collatetable = state.collate;
  } else {
    state.create_index.codepage = 0xFFFF;
    state.create_index.countrycode = 0xFFFF;
    state.create_index.collatetable = nullptr;
  }
  Check(EngineCall(&state.create_index));

  state.level = kLevelOpenIndex;
  state.open_index.func = OP_OPEN_INDEX;
  state.open_index.filename = kIndexName;
  state.open_index.mode = kOpenMode;
  state.open_index.datahandle = state.data_handle;
  Check(EngineCall(&state.open_index));
  state.index_handle = state.open_index.handle;

  state.ap.handle = state.data_handle;
  state.ap.recbuffer = state.record;
  state.ap.keybuffer = state.key;
  state.ap.nextpack = nullptr;
  state.record[0] = ' ';
  std::memcpy(state.record + kCodeNameOffset, "xxxSAMExxx", kCodeNameLength);

  std::printf("Recs to add/reindex: ");
  ReadLine();
  int32_t count = LineToNumber();
  if (count == 0) count = 5;
  // The keys run from -3 to count - 4; the bounds wrap as 32-bit numbers.
  const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(count) - 3u);
  const int32_t last = static_cast<int32_t>(static_cast<uint32_t>(count) - 4u);

  state.level = kLevelAdd;
  std::printf("Adding %ld records ( keys %ld to %ld )... ",
              static_cast<long>(count), -3L, static_cast<long>(last));
  std::fflush(stdout);
  unsigned long start = Seconds();
  for (int32_t k = -3; k < end; ++k) {
    SetCodeNumber(k);
    Check(Access(OP_ADD_RECORD));
  }
  std::printf("%lu secs.\n", Seconds() - start);

  state.level = kLevelReindex;
  std::printf("Reindexing... ");
  std::fflush(stdout);
  state.ap.handle = state.index_handle;
  start = Seconds();
  const uint16_t result = Access(OP_REINDEX);
  const unsigned long finish = Seconds();
  if (result != 0) Fail(state.ap.stat);
  std::printf("%lu secs\n\n", finish - start);

  state.level = kLevelFirstFive;
  std::printf("  The first 5 key/recs\n");
  ReadFive(OP_GET_FIRST, OP_GET_NEXT, ERR_END_OF_INDEX);
  std::printf(" \n");

  state.level = kLevelLastFive;
  std::printf("  The last 5 key/recs\n");
  ReadFive(OP_GET_LAST, OP_GET_PREV, ERR_START_OF_INDEX);

  state.level = kLevelFindLast;
  std::printf("  Finding the last gotten key, (in AP.keybuffer already)\n");
  uint16_t status = Access(OP_GET_EQUAL);
  PrintRecordLine();
  Check(status);

  state.level = kLevelFindFive;
  std::printf("  Finding key of 5\n");
  const int32_t five = 5;
  std::memcpy(state.key, &five, sizeof five);
  status = Access(OP_GET_EQUAL);
  PrintRecordLine();
  Check(status);

  std::printf("Okay.\n");
  state.exit_pack.func = OP_EXIT;
  (void)EngineCall(&state.exit_pack);
}

}  // namespace

int main() {
  Run();
  return 0;
}
