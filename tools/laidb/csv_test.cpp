// The CSV writer quotes exactly what needs it; the reader takes back what
// it writes, bare LF endings too, and names the fault of a bad record.
#include "tools/laidb/csv.h"

#include <gtest/gtest.h>

namespace {

using namespace laidb;

// Feeds literal records through the CSV writer and reader and compares fields, line numbers and
// error texts. The round-trip case joins the output of several CsvLine calls and reads it with a
// single CsvReader, so it also covers the state kept between calls. The fault cases take a new
// reader for each text, so one bad record cannot affect the next.
TEST(CsvTest, WriterQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvLine({"plain", "", "a b"}), "plain,,a b\r\n");
  EXPECT_EQ(CsvLine({"a,b", "say \"hi\"", "two\nlines", "cr\r"}),
            "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"\r\n");
}

TEST(CsvTest, ReaderTakesBackWhatTheWriterWrites) {
  const std::vector<std::vector<std::string>> records = {
      {"NAME", "NOTE"}, {"a,b", "say \"hi\""}, {"two\nlines", ""},
      {"", "\r\n"},     {"é ü", "\"\""},
  };
  std::string text;
  for (const auto& r : records) text += CsvLine(r);
  CsvReader reader(text);
  std::vector<std::string> fields;
  size_t line = 0;
  std::string error;
  const size_t lines[] = {1, 2, 3, 5, 7};
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_TRUE(reader.Next(&fields, &line, &error)) << i << error;
    EXPECT_EQ(fields, records[i]);
    EXPECT_EQ(line, lines[i]) << i;
  }
  // False with an empty error is how the end of the text differs from a bad record.
  EXPECT_FALSE(reader.Next(&fields, &line, &error));
  EXPECT_EQ(error, "");
}

TEST(CsvTest, BareLineFeedsAndNoFinalEnding) {
  CsvReader reader("a,b\nc,d");
  std::vector<std::string> fields;
  size_t line = 0;
  std::string error;
  ASSERT_TRUE(reader.Next(&fields, &line, &error));
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(reader.Next(&fields, &line, &error));
  EXPECT_EQ(fields, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(line, 2u);
  // The last record had no line end, and no empty record may follow it.
  EXPECT_FALSE(reader.Next(&fields, &line, &error));
}

TEST(CsvTest, FaultsAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"\"open,b\r\n", "a quoted field is not closed"},
      {"\"a\"b,c\r\n", "text after a closing quote"},
      {"a\"b,c\r\n", "a quote inside an unquoted field"},
  };
  for (const Case& c : cases) {
    CsvReader reader(c.text);
    std::vector<std::string> fields;
    size_t line = 0;
    std::string error;
    EXPECT_FALSE(reader.Next(&fields, &line, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
