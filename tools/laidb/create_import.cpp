// create_import.cpp - the create and import commands.
//
// create makes a data file from a field list "NAME TYPE LENGTH [DECIMALS],
// ..." (D and L may leave the length out, and can have no other than 8 and
// 1); a refused list creates nothing, and a file that already exists is
// left alone. --encoding writes the language driver byte of the page.
//
// import reads the whole CSV file and converts every row before it writes
// anything; a bad row is reported with its line and field. The rows are then
// appended to a copy of the data file (request 5) which replaces the file
// only when every record is in and its header written, so a failure at any
// point leaves the data file as it was. Both make their file beside the
// one they stand for (work_files.h), so a killed laidb leaves nothing half
// made once the next command on the file has looked.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/laidb/code_pages.h"
#include "tools/laidb/commands.h"
#include "tools/laidb/csv.h"
#include "tools/laidb/data_check.h"
#include "tools/laidb/field_values.h"
#include "tools/laidb/file_headers.h"
#include "tools/laidb/work_files.h"

namespace laidb {
namespace {

constexpr size_t kMostErrorsShown = 10;

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A decimal number, or a hexadecimal one after 0x.
bool ParseNumber(const std::string& text, unsigned* value) {
  const bool hex =
      text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
              : c >= '0' && c <= '9'))
      return false;
  *value = static_cast<unsigned>(std::stoul(digits, nullptr, hex ? 16 : 10));
  return true;
}

// One "NAME TYPE LENGTH [DECIMALS]" of the field list.
bool ParseField(const std::string& spec, FieldDescriptor* field,
                std::string* problem) {
  std::istringstream words(spec);
  std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
  if (w.size() < 2 || w.size() > 4) {
    *problem = "'" + spec + "' is not NAME TYPE LENGTH [DECIMALS]";
    return false;
  }
  const std::string name = Upper(w[0]);
  bool good_name =
      name.size() <= 10 && std::isalpha(static_cast<unsigned char>(name[0]));
  for (char c : name)
    good_name =
        good_name && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!good_name) {
    *problem = "'" + w[0] +
               "' is not a field name (a letter, then letters, digits or _, "
               "10 at most)";
    return false;
  }
  const std::string type = Upper(w[1]);
  if (type.size() != 1 ||
      std::string("CNFDLB").find(type[0]) == std::string::npos) {
    *problem = "field " + name + ": '" + w[1] + "' is not a type (C N F D L B)";
    return false;
  }
  const unsigned fixed = type[0] == 'D' ? 8 : type[0] == 'L' ? 1 : 0;
  unsigned length = fixed;
  unsigned decimals = 0;
  if (w.size() >= 3 && !ParseNumber(w[2], &length)) length = 0;
  if (fixed != 0 && length != fixed) {
    *problem = "field " + name + ": a " + type + " field is " +
               std::to_string(fixed) + (fixed == 1 ? " byte" : " bytes") +
               " long (the readers of the format take no other length)";
    return false;
  }
  if (length < 1 || length > 255) {
    *problem = "field " + name + ": the length must be 1 to 255";
    return false;
  }
  if (w.size() == 4 &&
      (!ParseNumber(w[3], &decimals) || decimals + 1 >= length ||
       (type[0] != 'N' && type[0] != 'F'))) {
    *problem = "field " + name +
               ": decimals are for N and F fields, and fewer than the "
               "length less one";
    return false;
  }
  *field = FieldDescriptor{};
  std::copy(name.begin(), name.end(), field->name);
  field->type = static_cast<uint8_t>(type[0]);
  field->length = static_cast<uint8_t>(length);
  field->decimals = static_cast<uint8_t>(decimals);
  return true;
}

bool ParseFieldList(const std::string& list,
                    std::vector<FieldDescriptor>* fields,
                    std::string* problem) {
  std::string part;
  std::istringstream parts(list);
  while (std::getline(parts, part, ',')) {
    FieldDescriptor f;
    if (!ParseField(part, &f, problem)) return false;
    for (const FieldDescriptor& other : *fields) {
      if (FieldName(other) == FieldName(f)) {
        *problem = "field " + FieldName(f) + " is named twice";
        return false;
      }
    }
    fields->push_back(f);
  }
  if (fields->empty() || fields->size() > 255) {
    *problem = "a data file has 1 to 255 fields";
    return false;
  }
  return true;
}

bool ReadWhole(const std::string& name, std::string* text) {
  if (name == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), {});
    return !std::cin.bad() || Complain("standard input", "read error");
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return Complain(name, "cannot be opened");
  text->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad() || Complain(name, "read error");
}

// Where each CSV column goes: a field index, or kDeletedColumn for the
// column of deleted marks that dump --deleted writes.
constexpr size_t kDeletedColumn = static_cast<size_t>(-1);

bool MapColumns(const std::vector<std::string>& heading,
                const std::vector<FieldDescriptor>& fields,
                const CodePage* page, const std::string& csv_name,
                std::vector<size_t>* columns) {
  for (const std::string& title : heading) {
    size_t found = kDeletedColumn;
    for (size_t i = 0; i < fields.size(); ++i)
      if (Upper(title) == Upper(FieldTitle(fields[i], page))) found = i;
    if (found == kDeletedColumn && Upper(title) != "DELETED")
      return Complain(csv_name, "line 1: no field named '" + title + "'");
    for (size_t used : *columns)
      if (used == found)
        return Complain(csv_name, "line 1: column '" + title + "' twice");
    columns->push_back(found);
  }
  return true;
}

// Converts every row; reports the bad ones and returns false when any is.
bool ConvertRows(CsvReader& reader, const std::vector<size_t>& columns,
                 const std::vector<FieldDescriptor>& fields, uint16_t length,
                 const CodePage* page, const std::string& csv_name,
                 std::vector<std::vector<uint8_t>>* records) {
  std::vector<uint32_t> offsets;
  uint32_t at = 1;
  for (const FieldDescriptor& f : fields) offsets.push_back(at), at += f.length;
  std::vector<std::string> row;
  size_t line = 0, errors = 0;
  std::string error;
  auto bad = [&](const std::string& message) {
    if (++errors <= kMostErrorsShown)
      Complain(csv_name, "line " + std::to_string(line) + ": " + message);
  };
  while (reader.Next(&row, &line, &error)) {
    if (row.size() == 1 && row[0].empty()) continue;  // a blank line
    if (row.size() != columns.size()) {
      bad(std::to_string(row.size()) + " values for " +
          std::to_string(columns.size()) + " columns");
      continue;
    }
    std::vector<uint8_t> record(length, ' ');
    std::string problem;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] == kDeletedColumn) {
        if (row[c] == "*")
          record[0] = '*';
        else if (!row[c].empty())
          bad("DELETED: '" + row[c] + "' is neither * nor empty");
        continue;
      }
      const FieldDescriptor& f = fields[columns[c]];
      if (!FieldBytes(f, row[c], page, record.data() + offsets[columns[c]],
                      &problem))
        bad("field " + FieldName(f) + ": " + problem);
    }
    records->push_back(std::move(record));
  }
  if (!error.empty()) bad(error);
  if (errors > kMostErrorsShown)
    Complain(csv_name, "and " + std::to_string(errors - kMostErrorsShown) +
                           " more bad values");
  if (errors > 0) Complain(csv_name, "nothing was imported");
  return errors == 0;
}

// Appends the records to a copy of the open data file and puts the copy in
// its place; on any failure the copy is removed and the file is untouched.
bool AppendByCopy(DataFile& data,
                  const std::vector<std::vector<uint8_t>>& records) {
  const std::string name = data.name();
  WorkFiles work;
  if (!work.Begin(name, {{name, WorkFiles::Use::kReplace}})) return false;
  const std::string& copy = work.Work(0);
  BackupPack backup{};
  backup.func = OP_BACKUP_FILE;
  backup.handle = data.handle();
  backup.filename = copy.c_str();
  if (EngineCall(&backup) != 0)
    return Complain(copy,
                    "cannot make the working copy: " + StatusText(backup.stat));
  if (!data.Close()) return false;
  DataFile target;
  if (!target.Open(copy, OPEN_READ_WRITE | SHARE_DENY_ALL)) return false;
  for (const std::vector<uint8_t>& record : records)
    if (!target.AddRecord(record)) return false;
  return target.Close() && work.Commit();
}

// The language driver byte of a page, written at offset 29 of the header:
// 0 when the page has none of its own.
uint8_t DriverOf(const CodePage* page) {
  for (uint8_t driver : {0x01, 0x02, 0x03})
    if (CodePageOfDriver(driver) == page) return driver;
  return 0;
}

}  // namespace

int Create(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {"fields", "id", "encoding"}, 1, &parsed) ||
      parsed.files.size() != 1)
    return kUsage;
  const std::string& name = parsed.files[0];
  const auto list = parsed.values.find("fields");
  if (list == parsed.values.end()) {
    std::fprintf(stderr, "laidb: create needs --fields \"NAME C 20, ...\"\n");
    return kUsage;
  }
  std::vector<FieldDescriptor> fields;
  std::string problem;
  if (!ParseFieldList(list->second, &fields, &problem)) {
    std::fprintf(stderr, "laidb: --fields: %s\n", problem.c_str());
    return kUsage;
  }
  unsigned id = 3;
  const auto id_value = parsed.values.find("id");
  if (id_value != parsed.values.end() &&
      (!ParseNumber(id_value->second, &id) || id > 255)) {
    std::fprintf(stderr,
                 "laidb: --id: a number from 0 to 255 (or 0x00 to 0xFF)\n");
    return kUsage;
  }
  uint8_t driver = 0;
  if (parsed.values.count("encoding")) {
    const CodePage* page = ChoosePage(parsed, name);
    if (page == nullptr) return kUsage;
    driver = DriverOf(page);
    if (driver == 0) {
      std::fprintf(stderr,
                   "laidb: --encoding: no language driver byte names %s "
                   "alone (cp1252 holds its characters)\n",
                   page->name);
      return kUsage;
    }
  }
  WorkFiles work;
  if (!RecoverWork({name}) || !work.Begin(name, {{name, WorkFiles::Use::kNew}}))
    return kFailure;
  CreateDataPack create{};
  create.func = OP_CREATE_DATA;
  create.filename = work.Work(0).c_str();
  create.fieldcount = static_cast<uint16_t>(fields.size());
  create.fieldlist = fields.data();
  create.fileid = static_cast<uint16_t>(id);
  if (EngineCall(&create) != 0) {
    Complain(name, StatusText(create.stat));
    return kFailure;
  }
  if (driver != 0) {
    RawFile file;
    if (!file.Open(work.Work(0), true) ||
        !file.WriteAt(kDriverOffset, &driver, 1))
      return kFailure;
  }
  return work.Commit() ? kSuccess : kFailure;
}

int Import(const Args& args) {
  Parsed parsed;
  if (!ParseArgs(args, {}, {"encoding"}, 2, &parsed) ||
      parsed.files.size() != 2)
    return kUsage;
  const std::string& name = parsed.files[0];
  const std::string& csv_name = parsed.files[1];
  const CodePage* page = ChoosePage(parsed, name);
  if (page == nullptr) return kUsage;
  struct stat st {};
  if (csv_name != "-" && stat(csv_name.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    Complain(csv_name, "a folder, not a CSV file");
    return kUsage;
  }
  DataFile data;
  if (!RecoverWork({name}) || !NamedOnce(parsed.files) ||
      !DataFileIsSound(name) || !data.Open(name, OPEN_READ | SHARE_DENY_WRITE))
    return kFailure;
  std::string text;
  if (!ReadWhole(csv_name, &text)) return kFailure;
  CsvReader reader(std::move(text));
  std::vector<std::string> heading;
  size_t line = 0;
  std::string error;
  if (!reader.Next(&heading, &line, &error)) {
    Complain(csv_name, error.empty() ? "empty: no line of field names"
                                     : "line 1: " + error);
    return kFailure;
  }
  std::vector<size_t> columns;
  if (!MapColumns(heading, data.fields(), page, csv_name, &columns))
    return kFailure;
  std::vector<std::vector<uint8_t>> records;
  if (!ConvertRows(reader, columns, data.fields(), data.report().reclength,
                   page, csv_name, &records))
    return kFailure;
  if (records.empty()) return kSuccess;
  return AppendByCopy(data, records) ? kSuccess : kFailure;
}

}  // namespace laidb
