// csv.h - comma-separated values as RFC 4180 has them: fields separated by
// commas, records by CRLF (a bare LF is taken too when reading); a field
// holding a comma, a quote, CR or LF is quoted, its quotes doubled.
#ifndef TOOLS_LAIDB_CSV_H
#define TOOLS_LAIDB_CSV_H

#include <cstddef>
#include <string>
#include <vector>

namespace laidb {

// One record of fields, quoted where needed, ended by CRLF.
std::string CsvLine(const std::vector<std::string>& fields);

// Reads records from text one at a time.
class CsvReader {
 public:
  explicit CsvReader(std::string text) : text_(std::move(text)) {}
  // The next record into *fields; false at the end of the text or on an
  // error (then *error is set). *line is the line the record starts on.
  bool Next(std::vector<std::string>* fields, size_t* line, std::string* error);

 private:
  std::string text_;
  size_t at_ = 0;
  size_t line_ = 1;
};

}  // namespace laidb

#endif  // TOOLS_LAIDB_CSV_H
