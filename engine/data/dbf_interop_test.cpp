// Interoperability with other DBF programs: files the engine writes are
// read by dbfread (python3-dbfread) and by shapelib's dbfdump, and files
// that shapelib's dbfcreate and dbfadd write are read by the engine; every
// field of every record, the deleted marks, the record count and the date
// of last update must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos_seams.h"
#include "testing/data_fixture.h"
#include "testing/engine_fixture.h"

namespace {

using namespace data_test;
using testing_support::EngineTest;

// The reader script lies beside this file.
const std::string kReader =
    (std::filesystem::path(__FILE__).parent_path() / "interop" / "read_dbf.py")
        .string();
// SetUp tries the dbfread import with this same interpreter, so the check and the reader script
// cannot end up on different Python installations.
const char* const kPython = "/usr/bin/python3";

// Runs command and returns what it printed; fails the test on a nonzero exit.
std::string RunCommand(const std::string& command) {
  // popen hands the command to the shell, so quotes and pipes work in it; only standard output is
  // collected.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    out.append(chunk, n);
  // pclose gives the exit status, and for a pipeline that is the status of the last command. A
  // grep that finds no line therefore fails the test too.
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
  return out;
}

// Makes values free of blanks so that they can be compared with words split from a line: "A1"
// becomes 4131. An empty value becomes "-", since an empty word would vanish and shift the fields
// after it.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: 0xF6 in a signed char is negative and would give a negative index
  // into digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Here what is a set of characters, not a word: trimming "00000000" with " 0" leaves nothing. That
// case is caught first, as there is then no first character to start from.
std::string Trim(const std::string& s, const char* what = " ") {
  const size_t first = s.find_first_not_of(what);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(what) - first + 1);
}

// The common form into which all three readers' field definitions are brought; the defaulted
// comparison lets whole vectors of them be compared at once.
struct Column {
  std::string name;
  char type;
  int length;
  int decimals;
  bool operator==(const Column&) const = default;
};

struct Row {
  bool deleted;
  std::vector<std::string> fields;  // raw bytes
};

// A table as one reader reports it.
struct Table {
  uint32_t count = 0;
  std::string date;  // "Y M D" or "None"
  std::vector<Column> columns;
  // Live and deleted records arrive in separate lists, so their order relative to each other is
  // lost here; the comparison with dbfdump covers it.
  std::vector<std::vector<std::string>> live_raw, deleted_raw;      // hex
  std::vector<std::vector<std::string>> live_plain, deleted_plain;  // hex
};

// The script prints one item per line and its first word tells the kind, as in "count 6" or "field
// NAME C 12 0". A record line holds the raw values, a slash and then the plain values. An unknown
// first word fails the test, so stray output is not passed over.
Table ReadWithDbfread(const std::string& path) {
  Table t;
  std::istringstream in(
      RunCommand(std::string(kPython) + " " + kReader + " " + path));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "count") {
      words >> t.count;
    } else if (kind == "date") {
      // The rest of the line is taken whole because a date is three words; the trim drops the
      // space left after the kind.
      std::getline(words, t.date);
      t.date = Trim(t.date);
    } else if (kind == "field") {
      Column c;
      std::string type;
      words >> c.name >> type >> c.length >> c.decimals;
      c.type = type[0];
      t.columns.push_back(c);
    } else if (kind == "live" || kind == "deleted") {
      // The values are hex words or "-", so the slash cannot be mistaken for one. The first loop
      // consumes it and the second takes what is left.
      std::vector<std::string> raw, plain;
      std::string word;
      while (words >> word && word != "/") raw.push_back(word);
      while (words >> word) plain.push_back(word);
      (kind == "live" ? t.live_raw : t.deleted_raw).push_back(raw);
      (kind == "live" ? t.live_plain : t.deleted_plain).push_back(plain);
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return t;
}

// dbfdump: -h for the fields, -m -r for every record in file order; it
// trims the spaces around each value and marks deleted records.
struct Dump {
  std::vector<Column> columns;
  std::vector<Row> rows;  // fields trimmed
};

Dump ReadWithDbfdump(const std::string& path) {
  Dump d;
  std::istringstream head(
      RunCommand("dbfdump -h " + path + " | grep '^Field '"));
  for (std::string line; std::getline(head, line);) {
    Column c{};
    // The numbers added are the lengths of the labels, 5 for "Type=" and 7 for "Title=`", so each
    // index lands on the first character of the value. atoi skips padding before the digits and
    // stops after them.
    const size_t type = line.find("Type=") + 5;
    const size_t title = line.find("Title=`") + 7;
    c.type = line[type];
    c.name = line.substr(title, line.find('\'', title) - title);
    c.length = std::atoi(line.c_str() + line.find("Width=") + 6);
    c.decimals = std::atoi(line.c_str() + line.find("Decimals=") + 9);
    d.columns.push_back(c);
  }
  std::istringstream body(RunCommand("dbfdump -m -r " + path));
  for (std::string line; std::getline(body, line);) {
    // This line opens a new row, and the lines up to the next one belong to it.
    if (line.rfind("Record: ", 0) == 0) {
      d.rows.push_back(Row{false, {}});
    } else if (line == "(DELETED)") {
      d.rows.back().deleted = true;
    } else if (!line.empty() && !d.rows.empty()) {
      // A value line carries no field number, so the count of values already stored tells which
      // column is due: with two stored, the line must begin with the third column's name. This
      // relies on an empty value still printing its name.
      const std::string& name = d.columns[d.rows.back().fields.size()].name;
      EXPECT_EQ(line.rfind(name + ": ", 0), 0u) << line;
      d.rows.back().fields.push_back(Trim(line.substr(name.size() + 2)));
    }
  }
  return d;
}

// The file as the engine sees it.
struct EngineView {
  std::vector<Column> columns;
  std::vector<Row> rows;
  StatDataPack stat;
};

// Takes the same requests as any caller and cuts the fields out of each record by the descriptor
// lengths. Field and record numbers both count from 1.
EngineView ReadWithEngine(uint16_t handle) {
  EngineView v;
  v.stat = Stat(handle);
  for (uint16_t i = 1; i <= v.stat.fieldcount; ++i) {
    DescriptorPack p{};
    p.handle = handle;
    p.fieldno = i;
    EXPECT_EQ(Call(p, OP_GET_DESCRIPTOR), 0);
    const auto* name = reinterpret_cast<const char*>(p.descriptor.name);
    // A name may fill its 11 bytes with no NUL, so the search for its end is bounded.
    v.columns.push_back(Column{std::string(name, strnlen(name, 11)),
                               static_cast<char>(p.descriptor.type),
                               p.descriptor.length, p.descriptor.decimals});
  }
  for (uint32_t n = 1; n <= v.stat.reccount; ++n) {
    Bytes record(v.stat.reclength);
    EXPECT_EQ(Get(handle, n, &record), 0);
    // Byte 0 is the tag. Deleted records can still be read, so both kinds land in the view in file
    // order.
    Row row{record[0] == 0x2A, {}};
    // Fields start after the tag: columns of 12 and 10 bytes begin at 1 and 13.
    size_t at = 1;
    for (const Column& c : v.columns) {
      row.fields.emplace_back(reinterpret_cast<const char*>(record.data()) + at,
                              c.length);
      at += c.length;
    }
    v.rows.push_back(row);
  }
  return v;
}

// The value dbfread's parsers give a field, in read_dbf.py's plain form.
std::string Plain(const Column& c, const std::string& raw) {
  std::string out;
  if (c.type == 'C') {
    // The length of 2 is needed, as a string made from the bare literal would stop before the NUL.
    // Only the end is stripped; leading spaces belong to the value.
    const size_t end = raw.find_last_not_of(std::string(" \0", 2));
    out = end == std::string::npos ? "" : raw.substr(0, end + 1);
  } else if (c.type == 'N') {
    const std::string text = Trim(Trim(raw), "*");  // '*' pads in some files
    if (text.empty()) return Hex("None");
    char buffer[64];
    // Four fixed decimals bring whole and decimal numbers to one form: "         7" becomes 7.0000
    // and "   1815.12" becomes 1815.1200.
    std::snprintf(buffer, sizeof buffer, "%.4f",
                  std::strtod(text.c_str(), nullptr));
    out = buffer;
  } else if (c.type == 'D') {
    // A date of blanks or zeros counts as no date; "18151210" becomes 1815-12-10.
    if (Trim(raw, " 0").empty()) return Hex("None");
    out = raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2);
  } else if (c.type == 'L') {
    const char b = raw[0];
    out = std::string("TtYy").find(b) != std::string::npos   ? "True"
          : std::string("FfNn").find(b) != std::string::npos ? "False"
                                                             : "None";
  }
  // A type with no branch above leaves the text empty, which comes out as "-".
  return Hex(out);
}

// Checks that both readers report exactly what the engine holds.
void ExpectReadersAgree(const std::string& path, const EngineView& engine,
                        const std::string& date) {
  const Table t = ReadWithDbfread(path);
  EXPECT_EQ(t.count, engine.stat.reccount);
  EXPECT_EQ(t.date, date);
  EXPECT_EQ(t.columns, engine.columns);
  std::vector<std::vector<std::string>> live_raw, deleted_raw, live_plain,
      deleted_plain;
  // The engine's rows are split the way dbfread reports them; file order is kept within each list.
  for (const Row& r : engine.rows) {
    std::vector<std::string> raw, plain;
    for (size_t i = 0; i < r.fields.size(); ++i) {
      raw.push_back(Hex(r.fields[i]));
      plain.push_back(Plain(engine.columns[i], r.fields[i]));
    }
    (r.deleted ? deleted_raw : live_raw).push_back(raw);
    (r.deleted ? deleted_plain : live_plain).push_back(plain);
  }
  EXPECT_EQ(t.live_raw, live_raw);
  EXPECT_EQ(t.deleted_raw, deleted_raw);
  EXPECT_EQ(t.live_plain, live_plain);
  EXPECT_EQ(t.deleted_plain, deleted_plain);

  const Dump d = ReadWithDbfdump(path);
  EXPECT_EQ(d.columns, engine.columns);
  // The loops below index both lists with one number, so a difference in size has to stop here.
  // The ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(d.rows.size(), engine.rows.size());
  for (size_t n = 0; n < d.rows.size(); ++n) {
    EXPECT_EQ(d.rows[n].deleted, engine.rows[n].deleted) << "record " << n + 1;
    ASSERT_EQ(d.rows[n].fields.size(), engine.columns.size());
    for (size_t i = 0; i < engine.columns.size(); ++i) {
      // dbfdump's values were trimmed, so the engine's are trimmed to match. Outer spaces are
      // checked only through dbfread's raw values.
      EXPECT_EQ(d.rows[n].fields[i], Trim(engine.rows[n].fields[i]))
          << "record " << n + 1 << " field " << engine.columns[i].name;
    }
  }
}

class DbfInteropTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A failed ASSERT in SetUp keeps the test body from running, so a missing tool gives one clear
    // message instead of a row of mismatches.
    ASSERT_EQ(
        std::system((std::string(kPython) + " -c 'import dbfread'").c_str()), 0)
        << "python3-dbfread is missing: run scripts/setup.sh";
    ASSERT_EQ(std::system("command -v dbfdump dbfcreate dbfadd >/dev/null"), 0)
        << "shapelib's tools are missing: run scripts/setup.sh";
    // A flush stores this as 124, 2 and 29, which the readers must give back as "2024 2 29", a
    // real date only in a leap year.
    dos::seams::SetDate({2024, 2, 29});
  }
};

// A record of the text layout below from its field values.
Bytes TextRecord(bool deleted, const std::vector<std::string>& values,
                 const std::vector<FieldDescriptor>& fields) {
  // Each value is padded with blanks on the right, or cut, to its field's length. Numbers
  // therefore have to be right-aligned by the caller, and values needs one entry per field.
  Bytes r{static_cast<uint8_t>(deleted ? '*' : ' ')};
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string v = values[i];
    v.resize(fields[i].length, ' ');
    r.insert(r.end(), v.begin(), v.end());
  }
  return r;
}

TEST_F(DbfInteropTest, OtherReadersReadWhatTheEngineWrites) {
  // The lower-case names and types are deliberate: the readers must see what create stored, such
  // as NAME and D. A record takes 1 + 12 + 10 + 8 + 1 + 25 = 57 bytes.
  const std::vector<FieldDescriptor> fields = {
      Field("name", 'c', 12), Field("Amount", 'N', 10, 2),
      Field("born", 'd', 8), Field("ACTIVE", 'L', 1), Field("note", 'C', 25)};
  ASSERT_EQ(CreateData("PEOPLE.DBF", fields, 0x03), 0);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("PEOPLE.DBF", &h), 0);
  // The third row has a value that counts as empty for each type, the fourth has bytes above 0x7F,
  // and the fifth has leading spaces that must survive.
  const std::vector<std::vector<std::string>> values = {
      {"Ada", "   1815.12", "18151210", "T", "analytical engine"},
      {"Charles", "    -42.50", "17911226", "F", ""},
      {"", "", "        ", "?", "empty fields"},
      {"J\xF6rg M\xFCller", "      0.00", "20000229", "Y",
       "latin-1 text, commas"},
      {"Grace", " 123456.78", "19061209", "N", "  leading spaces"},
      {"Linus", "         7", "19691228", "t", "integer amount"},
  };
  for (const auto& v : values)
    ASSERT_EQ(Add(h, TextRecord(false, v, fields)), 0);
  ASSERT_EQ(Tag(OP_DELETE_RECORD, h, 2), 0);
  ASSERT_EQ(Tag(OP_DELETE_RECORD, h, 5), 0);
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);

  // Opening the file again makes the view come from the header on disk and not from the state left
  // by the adds.
  ASSERT_EQ(OpenData("PEOPLE.DBF", &h), 0);
  const EngineView view = ReadWithEngine(h);
  ASSERT_EQ(view.rows.size(), values.size());
  EXPECT_EQ(view.columns[0].name, "NAME");
  EXPECT_EQ(view.columns[2].type, 'D');
  ExpectReadersAgree("PEOPLE.DBF", view, "2024 2 29");

  // Packed, the deleted records are gone for the readers too.
  AccessPack pack{};
  pack.handle = h;
  ASSERT_EQ(Call(pack, OP_PACK_RECORDS), 0);
  // The view is taken afresh because packing renumbers the records: six less the two deleted
  // leaves four. The readers look at the file while the engine still has it open, so the pack
  // itself must have put the new count on disk.
  const EngineView packed = ReadWithEngine(h);
  EXPECT_EQ(packed.rows.size(), 4u);
  ExpectReadersAgree("PEOPLE.DBF", packed, "2024 2 29");
}

TEST_F(DbfInteropTest, AFileNeverFlushedHasNoDate) {
  // Create leaves the date bytes zero and no flush follows, which the readers report as no date.
  ASSERT_EQ(CreateData("NEW.DBF", {Field("A", 'C', 3)}), 0);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("NEW.DBF", &h), 0);
  ExpectReadersAgree("NEW.DBF", ReadWithEngine(h), "None");
}

TEST_F(DbfInteropTest, TheEngineReadsWhatShapelibWrites) {
  RunCommand(
      "dbfcreate tool.dbf -s NAME 12 -n PRICE 10 2 -n QTY 6 0 -s NOTE 30");
  const std::vector<std::vector<std::string>> rows = {
      {"widget", "3.5", "12", "blue, small"},
      {"gadget", "-0.25", "0", ""},
      {"", "", "", "no name"},
      {"doohickey", "1234567.89", "999999", "the largest"},
      {"thing", "7", "-5", "x"},
  };
  for (const auto& r : rows) {
    // Quotes keep "blue, small" together and turn an empty value into an argument of its own, so
    // later values stay in their columns. A value must not contain an apostrophe.
    std::string command = "dbfadd tool.dbf";
    for (const std::string& v : r) command += " '" + v + "'";
    RunCommand(command);
  }
  uint16_t h = 0;
  ASSERT_EQ(OpenData("tool.dbf", &h), 0);
  EngineView view = ReadWithEngine(h);
  ASSERT_EQ(view.rows.size(), rows.size());
  EXPECT_EQ(view.columns, (std::vector<Column>{{"NAME", 'C', 12, 0},
                                               {"PRICE", 'N', 10, 2},
                                               {"QTY", 'N', 6, 0},
                                               {"NOTE", 'C', 30, 0}}));
  // The tools do not go by the date set in SetUp, so the expected date is taken from the file
  // itself.
  const Table t = ReadWithDbfread("tool.dbf");
  ExpectReadersAgree("tool.dbf", view, t.date);
  for (size_t n = 0; n < rows.size(); ++n) {
    // Only the text columns are compared with the input, because the tool lays out numbers to
    // their width and decimals in its own way.
    EXPECT_EQ(Trim(view.rows[n].fields[0]), rows[n][0]);
    EXPECT_EQ(Trim(view.rows[n].fields[3]), rows[n][3]);
  }

  // Changed by the engine, the file is still theirs to read.
  ASSERT_EQ(Tag(OP_DELETE_RECORD, h, 2), 0);
  ASSERT_EQ(Tag(OP_DELETE_RECORD, h, 5), 0);
  Bytes added = view.rows.empty() ? Bytes{} : Bytes(view.stat.reclength, ' ');
  // The three parts are 12, 10 and 6 characters wide and fill NAME, PRICE and QTY. They start at
  // byte 1, after the blank that tags the record live, and the 30 bytes of NOTE stay blank.
  const std::string text =
      "added       " + std::string("     99.99") + "     1";
  std::copy(text.begin(), text.end(), added.begin() + 1);
  ASSERT_EQ(Add(h, added), 0);
  // Until this flush the header on disk still counts five records, and the readers would not see
  // the new one. It also stamps the fixed date, which can now be named in the check.
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);
  view = ReadWithEngine(h);
  EXPECT_EQ(view.rows.size(), rows.size() + 1);
  ExpectReadersAgree("tool.dbf", view, "2024 2 29");
}

// Real DBF files that Debian's packages ship (the shapefile test files of
// golang-github-jonas-p-go-shp-dev, installed by scripts/setup.sh, and any
// other *.dbf under /usr/share): the engine reads every record as both
// readers report it.
TEST_F(DbfInteropTest, DbfFilesShippedInDebianPackagesReadAsTheReadersSay) {
  std::vector<std::filesystem::path> shipped;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(
           "/usr/share",
           std::filesystem::directory_options::skip_permission_denied, error);
       it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    if (error) break;
    if (it->is_regular_file(error) && it->path().extension() == ".dbf")
      shipped.push_back(it->path());
  }
  // Without this the test would pass with nothing checked.
  ASSERT_FALSE(shipped.empty())
      << "no DBF file under /usr/share: run scripts/setup.sh";
  for (const auto& file : shipped) {
    // The checks below see only the copy's name, so the trace tells which shipped file a failure
    // belongs to.
    SCOPED_TRACE(file.string());
    const std::string copy = "SHIPPED.DBF";
    std::filesystem::copy_file(
        file, copy, std::filesystem::copy_options::overwrite_existing);
    uint16_t h = 0;
    ASSERT_EQ(OpenData(copy.c_str(), &h), 0);
    const EngineView view = ReadWithEngine(h);
    const Table t = ReadWithDbfread(copy);
    ExpectReadersAgree(copy, view, t.date);
    // Closed before the next pass overwrites the same copy.
    ASSERT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  }
}

}  // namespace
