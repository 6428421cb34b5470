// service_requests.cpp - requests 0 to 7 and 9: start-up, shut-down, exit
// registration, free memory, break handling, backup, handle information,
// extended error and options.
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "platform/dos/dos.h"

namespace engine {
namespace {

// Handles the requests that concern the engine as a whole. RequestInit resets the global state and
// hands the caller ShutdownRoutine, which RequestExit and the atexit hook run as well, so all
// three ways out take the same steps. Replaced break handlers wait in the engine state between
// SwitchBreakOff and RestoreBreak. Closing and flushing go through KindOps, which picks the
// routine for the file's kind.
constexpr uint16_t kLowestVersion = 0x031E;  // DOS 3.30
constexpr uint16_t kBackupBufferParagraphs = 2048;
// Equals 2048 paragraphs x 16 bytes; change both constants together, or CopyFile could read past
// the buffer.
constexpr uint32_t kBackupBufferBytes = 32768;
constexpr dos::BreakKey kBreakKeys[] = {dos::BreakKey::kCtrlBreak,
                                        dos::BreakKey::kCtrlC};

// Installs the engine's do-nothing handler for each break key whose handler
// is not already the engine's, remembering the handler it replaces.
void SwitchBreakOff() {
  for (dos::BreakKey key : kBreakKeys) {
    dos::Vector current;
    dos::GetBreakVector(key, &current);
    // Without this a second switch-off would save the engine's own handler over the program's, and
    // a restore could no longer bring the program's back.
    if (dos::IsIgnoringVector(current)) continue;
    Engine().saved_break[static_cast<int>(key)] = current;
    dos::Vector ignoring;
    dos::IgnoringVector(&ignoring);
    dos::SetBreakVector(key, ignoring);
  }
}

// Puts the remembered handler back for each break key whose handler is still
// the engine's.
void RestoreBreak() {
  for (dos::BreakKey key : kBreakKeys) {
    dos::Vector current;
    dos::GetBreakVector(key, &current);
    // A key that was never switched off also stops here, so an unset saved vector is not
    // installed.
    if (!dos::IsIgnoringVector(current)) continue;
    dos::SetBreakVector(key, Engine().saved_break[static_cast<int>(key)]);
  }
}

// Closes every open file in ascending handle order and restores break
// handling. Never fails and never stops early.
uint16_t ShutdownRoutine() {
  for (uint16_t handle = 0; handle < dos::kHandleLimit; ++handle) {
    FileControlBlock* block = OpenFile(handle);
    if (block == nullptr) continue;
    (void)KindOps(block->kind).close(handle);
  }
  RestoreBreak();
  return 0;
}

// std::atexit takes a function without a result, so this wrapper drops the status.
extern "C" void ShutdownAtExit() { (void)ShutdownRoutine(); }

// Copies the whole of source, from its start, into the open file target.
Status CopyFile(uint16_t source, uint16_t target, uint8_t* buffer) {
  uint32_t position = 0;
  // Earlier requests leave the file position anywhere, so the copy must go back to the start
  // first.
  Status status = FileSeek(source, SEEK_FROM_START, 0, &position);
  // Set to a full buffer so that the loop is entered. A short read ends it: 70,000 bytes arrive as
  // 32,768, 32,768 and 4,464.
  uint32_t got = kBackupBufferBytes;
  while (status == kOk && got == kBackupBufferBytes) {
    status = FileRead(source, buffer, kBackupBufferBytes, &got);
    if (status == kOk) status = FileWrite(target, buffer, got);
  }
  return status;
}

}  // namespace

uint16_t RequestInit(void* raw) {
  auto* pack = static_cast<InitPack*>(raw);
  // Must precede ResetEngineState, or a second init would reset the state of a running engine.
  if (Engine().started) return FailPack(pack, ERR_ALREADY_STARTED);
  ResetEngineState();
  const uint16_t version = dos::Version();
  Engine().system_version = version;
  // The major number is in the high byte, so versions compare as plain numbers: 3.20 is 0x0314,
  // below 0x031E. Returning here leaves started false, and the caller may try again.
  if (version < kLowestVersion) return FailPack(pack, ERR_SYSTEM_VERSION);
  // Only zero or non-zero matters; the number in maxfiles is not passed on.
  if (pack->maxfiles != 0) {
    const Status status = dos::SetHandleCount(255);
    if (status != kOk) return FailPack(pack, status);
  }
  // Set after the last check that can fail; the output fields follow, so a failed init leaves them
  // as the caller had them.
  Engine().started = true;
  pack->dosversion = version;
  pack->version = ENGINE_VERSION;
  pack->one = 1;
  pack->shutdown = ShutdownRoutine;
  return kOk;
}

// Does not clear started, so later requests still run and another init is refused.
uint16_t RequestExit(void*) { return ShutdownRoutine(); }

// Each successful call registers the routine once more; a further run skips handles that are
// already closed.
uint16_t RequestAtExit(void* pack) {
  if (std::atexit(ShutdownAtExit) != 0)
    return FailPack(pack, ERR_EXIT_LIST_FULL);
  return kOk;
}

uint16_t RequestMemory(void* raw) {
  static_cast<MemoryPack*>(raw)->memsize = LargestFreeBlock();
  return kOk;
}

uint16_t RequestBreak(void* raw) {
  if (static_cast<BreakPack*>(raw)->restore == 0) {
    SwitchBreakOff();
  } else {
    RestoreBreak();
  }
  return kOk;
}

uint16_t RequestBackupFile(void* raw) {
  auto* pack = static_cast<BackupPack*>(raw);
  FileControlBlock* block = OpenFile(pack->handle);
  if (block == nullptr) return FailPack(pack, ERR_HANDLE_NOT_OPEN);
  // The copy is read from the file, so header changes held only in memory must be written out
  // first.
  Status status = KindOps(block->kind).flush_header(pack->handle);
  if (status != kOk) return FailPack(pack, status);
  void* buffer = nullptr;
  // Taken before the target is created, so a lack of memory leaves no new file behind.
  status = BlockAlloc(kBackupBufferParagraphs, &buffer);
  if (status != kOk) return FailPack(pack, status);
  uint16_t target = 0;
  status = FileCreateNew(pack->filename);
  if (status == kOk) status = FileOpen(pack->filename, 0x12, &target);
  if (status == kOk) {
    status = CopyFile(pack->handle, target, static_cast<uint8_t*>(buffer));
    // The target is closed even after a failed copy, and the copy's status takes precedence over
    // the close's.
    const Status closed = FileClose(target);
    if (status == kOk) status = closed;
  }
  (void)BlockFree(buffer);
  return status == kOk ? kOk : FailPack(pack, status);
}

uint16_t RequestStatHandle(void* raw) {
  auto* pack = static_cast<HandleInfoPack*>(raw);
  const FileControlBlock* block = OpenFile(pack->handle);
  // A handle that is not open is an answer here and not a failure; filename is left untouched.
  if (block == nullptr) {
    pack->kind = KIND_NO_FILE;
    return kOk;
  }
  pack->kind = block->kind == kKindData ? KIND_DATA_FILE : KIND_INDEX_FILE;
  pack->filename = block->filename;
  return kOk;
}

uint16_t RequestExtError(void* raw) {
  auto* pack = static_cast<ExtErrorPack*>(raw);
  const dos::ExtendedError error = dos::LastError();
  if (error.code == 0) {
    pack->errclass = pack->action = pack->locus = 0;
    return kOk;
  }
  pack->errclass = error.error_class;
  pack->action = error.action;
  pack->locus = error.locus;
  // The recorded error becomes this request's own result, so a non-zero return means an error was
  // found.
  return FailPack(pack, error.code);
}

uint16_t RequestSetOptions(void* raw) {
  const auto* pack = static_cast<OptionsPack*>(raw);
  Engine().hook = pack->hook != 0;
  Engine().option_a = pack->optiona;
  // Zero keeps the current value, while hook and option_a are overwritten on every call.
  if (pack->optionb != 0) Engine().option_b = pack->optionb;
  return kOk;
}

}  // namespace engine
