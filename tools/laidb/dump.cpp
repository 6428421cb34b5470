// dump.cpp - the dump command: every record, as a table for a person or as
// CSV for a program, the text of the fields converted to UTF-8.
//
// The table has one column per field, as wide as the field or its name; a
// control character in a value shows as an escape (\n, \t, \xNN) so that a
// row stays on one line. The CSV has a first line of field names; with
// --deleted both forms gain a first column telling deleted records ('*').
#include <algorithm>
#include <cstdio>

#include "tools/laidb/code_pages.h"
#include "tools/laidb/commands.h"
#include "tools/laidb/csv.h"
#include "tools/laidb/data_check.h"
#include "tools/laidb/field_values.h"
#include "tools/laidb/file_headers.h"

namespace laidb {
namespace {

size_t Width(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

bool RightAligned(const FieldDescriptor& f) {
  return f.type == 'N' || f.type == 'F' ||
         (f.type == 'B' && (f.length == 2 || f.length == 4));
}

void Cell(const std::string& text, size_t width, bool right, bool last,
          std::string* line) {
  const size_t pad = width > Width(text) ? width - Width(text) : 0;
  if (right) line->append(pad, ' ');
  *line += text;
  if (!right && !last) line->append(pad, ' ');
  if (!last) *line += "  ";
}

}  // namespace

const CodePage* ChoosePage(const Parsed& parsed, const std::string& file) {
  const auto asked = parsed.values.find("encoding");
  if (asked == parsed.values.end()) {
    RawFile raw;
    DataHeader header{};
    const CodePage* page = nullptr;
    if (raw.Open(file) && ReadDataHeader(raw, file, &header))
      page = CodePageOfDriver(header.driver);
    return page != nullptr ? page : FindCodePage("cp437");
  }
  const CodePage* page = FindCodePage(asked->second);
  if (page == nullptr)
    std::fprintf(stderr, "laidb: unknown encoding '%s' (known: %s)\n",
                 asked->second.c_str(), CodePageNames());
  return page;
}

int Dump(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {"csv", "deleted"}, {"encoding"}, 1, &parsed) ||
      parsed.files.size() != 1)
    return kUsage;
  const std::string& name = parsed.files[0];
  const CodePage* page = ChoosePage(parsed, name);
  if (page == nullptr) return kUsage;
  DataFile data;
  if (!DataFileIsSound(name) || !data.Open(name, OPEN_READ | SHARE_DENY_NONE))
    return kFailure;
  const bool csv = parsed.switches.count("csv") > 0;
  const bool deleted = parsed.switches.count("deleted") > 0;
  const std::vector<FieldDescriptor>& fields = data.fields();

  std::vector<size_t> widths;
  std::vector<std::string> names;
  if (deleted) names.push_back("DELETED");
  for (const FieldDescriptor& f : fields) names.push_back(FieldTitle(f, page));
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t field_width =
        deleted && i == 0 ? 1 : fields[i - (deleted ? 1 : 0)].length;
    widths.push_back(std::max(Width(names[i]), field_width));
  }
  auto emit = [&](const std::vector<std::string>& row, bool heading) {
    std::string line;
    if (csv) {
      line = CsvLine(row);
    } else {
      for (size_t i = 0; i < row.size(); ++i) {
        const bool field = !(deleted && i == 0);
        const bool right =
            !heading && field && RightAligned(fields[i - (deleted ? 1 : 0)]);
        Cell(heading ? row[i] : Escaped(row[i]), widths[i], right,
             i + 1 == row.size(), &line);
      }
      line += '\n';
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
  };
  emit(names, true);
  std::vector<uint8_t> record;
  std::vector<std::string> row;
  for (uint32_t n = 1; n <= data.report().reccount; ++n) {
    if (!data.ReadRecord(n, &record)) return kFailure;
    const bool is_deleted = record[0] == '*';
    if (is_deleted && !deleted) continue;
    row.clear();
    if (deleted) row.push_back(is_deleted ? "*" : "");
    const uint8_t* at = record.data() + 1;
    for (const FieldDescriptor& f : fields) {
      row.push_back(FieldText(f, at, page));
      at += f.length;
    }
    emit(row, false);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Complain("standard output", "write error"), kFailure;
  return kSuccess;
}

}  // namespace laidb
