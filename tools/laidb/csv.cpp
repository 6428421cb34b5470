// csv.cpp - the CSV writer and the reader's one pass over a record.
#include "tools/laidb/csv.h"

namespace laidb {

// Turns a list of fields into one line of text and text back into lists of fields. Both directions
// keep one quoting rule: inside quotes, commas and line ends are data and a quote is written
// twice, so say "hi" goes out as "say ""hi""". The reader keeps its place and line number between
// calls, so repeated calls walk the text in order.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out + "\r\n";
}

bool CsvReader::Next(std::vector<std::string>* fields, size_t* line,
                     std::string* error) {
  fields->clear();
  error->clear();
  if (at_ >= text_.size()) return false;
  *line = line_;
  std::string field;
  bool quoted = false;      // inside a quoted field
  bool was_quoted = false;  // the current field began with a quote
  while (at_ < text_.size()) {
    const char c = text_[at_++];
    if (quoted) {
      if (c == '"') {
        // Looking one character ahead tells a doubled quote, which is data, from the closing one.
        if (at_ < text_.size() && text_[at_] == '"') {
          field += '"';
          ++at_;
        } else {
          quoted = false;
        }
      } else {
        // Only LF counts here, so a CRLF inside quotes moves the line number by one.
        if (c == '\n') ++line_;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == ',') {
      fields->push_back(std::move(field));
      field.clear();
      was_quoted = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
      ++line_;
      fields->push_back(std::move(field));
      return true;
    } else if (was_quoted) {
      *error = "text after a closing quote";
      return false;
    } else {
      if (c == '"') {
        *error = "a quote inside an unquoted field";
        return false;
      }
      field += c;
    }
  }
  if (quoted) {
    *error = "a quoted field is not closed";
    return false;
  }
  // The end of the text also ends a record, so "a," still yields its empty second field.
  fields->push_back(std::move(field));
  return true;
}

}  // namespace laidb
