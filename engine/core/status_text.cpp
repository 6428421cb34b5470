// status_text.cpp - EngineStatusText: the meaning of every status of the
// table in engine_call.h, in a few words.
#include "engine/core/engine_call.h"

namespace {

// Turns a status number into a short English phrase by searching a constant table from its first
// row to its last. Each row pairs a code with its phrase, and the lookup returns the phrase of the
// first row whose code equals the argument, or a fixed fallback when no row matches. Nothing is
// written at run time, so calls need no set-up, no order and no started engine.
struct Meaning {
  uint16_t status;
  // Points at a string literal, which lives as long as the program; callers may keep the pointer
  // but must not free it or write through it.
  const char* text;
};

// The search stops at the first match, so if two rows carried the same code the later one would
// never be returned. Otherwise row order does not affect the result, and a new row is found
// without any change to the lookup, because the array takes its size from the list.
constexpr Meaning kMeanings[] = {
    {ERR_OK, "success"},
    {ERR_INVALID_FUNCTION, "invalid function"},
    {ERR_FILE_NOT_FOUND, "no such file"},
    {ERR_PATH_NOT_FOUND, "no such directory"},
    {ERR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ERR_ACCESS_DENIED, "permission denied"},
    {ERR_INVALID_HANDLE, "invalid handle"},
    {ERR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERR_INVALID_BLOCK, "invalid memory block"},
    {ERR_INVALID_ACCESS, "invalid access mode"},
    {ERR_INVALID_DRIVE, "no such drive"},
    {ERR_NOT_SAME_DEVICE, "not the same device"},
    {ERR_WRITE_PROTECTED, "the medium is write-protected"},
    {ERR_UNKNOWN_UNIT, "unknown unit"},
    {ERR_DRIVE_NOT_READY, "the drive is not ready"},
    {ERR_UNKNOWN_COMMAND, "unknown device command"},
    {ERR_DATA_ERROR, "data error (the file is damaged)"},
    {ERR_BAD_REQUEST_LENGTH, "bad request length"},
    {ERR_SEEK_ERROR, "seek error"},
    {ERR_UNKNOWN_MEDIUM, "unknown medium"},
    {ERR_SECTOR_NOT_FOUND, "sector not found"},
    {ERR_OUT_OF_PAPER, "out of paper"},
    {ERR_WRITE_FAULT, "write error"},
    {ERR_READ_FAULT, "read error"},
    {ERR_GENERAL_FAILURE, "general failure"},
    {ERR_SHARING_VIOLATION, "the file is in use by another program"},
    {ERR_LOCK_VIOLATION, "a part of the file is locked by another program"},
    {ERR_INVALID_DISK_CHANGE, "invalid disk change"},
    {ERR_FCB_UNAVAILABLE, "no file control block"},
    {ERR_SHARING_BUFFER_OVERFLOW, "too many locks"},
    {ERR_CODE_PAGE_MISMATCH, "code page mismatch"},
    {ERR_END_OF_INPUT, "end of input"},
    {ERR_DISK_FULL, "the disk is full"},
    {ERR_FILE_EXISTS, "the file already exists"},
    {ERR_KEY_NOT_FOUND, "no such key"},
    {ERR_KEY_EXISTS, "the key is already in the unique index"},
    {ERR_END_OF_INDEX, "the end of the index"},
    {ERR_START_OF_INDEX, "the start of the index"},
    {ERR_INDEX_EMPTY, "the index is empty"},
    {ERR_INDEX_FULL, "the index file is full (65,535 blocks)"},
    {ERR_NODE_ZERO, "a node number of 0 (the index is damaged)"},
    {ERR_TREE_TOO_DEEP, "the index tree is too deep"},
    {ERR_BAD_FUNCTION, "no request of that function code"},
    {ERR_SYSTEM_VERSION, "the system's version is too old"},
    {ERR_KEY_TOO_LONG, "the key is longer than 64 bytes"},
    {ERR_HANDLE_NOT_OPEN, "the handle is not open"},
    {ERR_BAD_RECORD_NUMBER, "no record of that number"},
    {ERR_WRONG_FILE_KIND, "not a file of the kind the request needs"},
    {ERR_NOT_STARTED, "the engine is not started"},
    {ERR_ALREADY_STARTED, "the engine is already started"},
    {ERR_TOO_MANY_INDEXES, "too many index files in a chain"},
    {ERR_NO_RECORD_BUFFER, "no record buffer"},
    {ERR_NO_KEY_BUFFER, "no key buffer"},
    {ERR_KEY_EXPRESSION, "the key expression is not valid"},
    {ERR_NO_SUCH_FIELD, "no field of that name"},
    {ERR_BAD_FIELD_NUMBER,
     "not a data file (the header's field count is out of range)"},
    {ERR_COLLATE_TABLE_ID, "the system's answer is not a collating table"},
    {ERR_COLLATE_TABLE_CALL, "no collating table for that code page"},
    {ERR_COUNTRY_INFO, "no country information"},
    {ERR_COLLATE_TABLE_SIZE, "the collating table is not 256 bytes"},
    {ERR_BAD_KEY_FLAGS, "the key flags are not valid"},
    {ERR_NEEDS_ENHANCED_MODE, "the collating table needs enhanced mode"},
    {ERR_SHORT_READ, "the file is shorter than its header says (short read)"},
    {ERR_SHORT_WRITE, "the disk is full (short write)"},
    {ERR_EXIT_LIST_FULL, "the exit list is full"},
};

}  // namespace

// The result is never null, so a caller can print it unchecked. C linkage keeps the name unmangled
// and rules out an overload of it with C linkage.
extern "C" const char* EngineStatusText(uint16_t status) {
  // ERR_OK matches the first row and returns "success" after one comparison; 7 equals no row, runs
  // through the whole table and falls out of the loop.
  for (const Meaning& m : kMeanings)
    if (m.status == status) return m.text;
  // Every unlisted number gets this same text, so a caller that needs to tell them apart must show
  // the number as well.
  return "unknown status";
}
