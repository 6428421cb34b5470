// engine_client.h - the tool's only road to the engine: EngineCall and the
// packs of engine_call.h, wrapped in small owners that close what they open.
//
// Every failure is reported once, on standard error, as "laidb: FILE:
// problem", by the function that met it; callers only pass the result on.
// The engine is started by the Session and stopped when it ends, which
// closes any file still open.
#ifndef TOOLS_LAIDB_ENGINE_CLIENT_H
#define TOOLS_LAIDB_ENGINE_CLIENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"

namespace laidb {

// Prints "laidb: FILE: message" on standard error; always returns false.
bool Complain(const std::string& file, const std::string& message);
// The meaning of an engine status in words, its number after it.
std::string StatusText(uint16_t status);

// Starts the engine (request 0) and stops it (request 1) when it ends.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

// A file opened through the file requests (103 to 107), for reading the
// bytes that no report gives (headers, end markers, tag bytes), shared; or
// for writing, alone.
class RawFile {
 public:
  ~RawFile();
  bool Open(const std::string& name, bool write = false);
  // Reads up to count bytes at offset; *got holds what was read.
  bool ReadAt(uint32_t offset, void* buffer, uint16_t count, uint16_t* got);
  // Writes count bytes at offset (a short write is reported).
  bool WriteAt(uint32_t offset, const void* buffer, uint16_t count);
  uint32_t size() const { return size_; }

 private:
  bool Seek(uint32_t offset);

  std::string name_;
  uint16_t handle_ = 0xFFFF;
  uint32_t size_ = 0;
};

// An open data file: its report and its field descriptors.
class DataFile {
 public:
  ~DataFile();
  bool Open(const std::string& name, uint16_t mode);
  bool Close();  // writes a changed header back; reports a failure
  // Reads the report again (after a request that changed the count).
  bool Reread();
  bool ReadRecord(uint32_t recno, std::vector<uint8_t>* record);
  bool AddRecord(const std::vector<uint8_t>& record);

  const std::string& name() const { return name_; }
  uint16_t handle() const { return handle_; }
  const StatDataPack& report() const { return report_; }
  const std::vector<FieldDescriptor>& fields() const { return fields_; }

 private:
  std::string name_;
  uint16_t handle_ = 0xFFFF;
  StatDataPack report_{};
  std::vector<FieldDescriptor> fields_;
};

// An index file opened against an open data file.
class IndexFile {
 public:
  ~IndexFile();
  bool Open(const std::string& name, const DataFile& data, uint16_t mode);
  // Its report (request 23): key count, length, flags...
  bool Report(StatIndexPack* report) const;
  bool Close();
  const std::string& name() const { return name_; }
  uint16_t handle() const { return handle_; }

 private:
  std::string name_;
  uint16_t handle_ = 0xFFFF;
};

// A field's name as text (the stored bytes up to the first NUL, at most 10).
std::string FieldName(const FieldDescriptor& field);

}  // namespace laidb

#endif  // TOOLS_LAIDB_ENGINE_CLIENT_H
