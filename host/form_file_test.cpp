// Tests of the form file: a round trip, and a table of malformed inputs,
// each reported with its line.
#include "host/form_file.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing/damaged_text.h"

namespace host {
namespace {

// The sample gathers the looser forms the reader takes: keywords in lower case, '=' without
// blanks, a line ended by CR LF, a control with no properties, and a last line with no newline.
TEST(FormFile, ReadsWritesAndReadsBackTheSame) {
  const char* text =
      "# a sample\n"
      "Library \"probe\"\n"
      "Library \"../libs/other.dll.so\"\n"
      "\n"
      "begin form Main\n"
      "  Caption = \"Tab\\there \\\"quoted\\\" \\\\ \\x01\"\n"
      "  Width = 320\n"
      "  ' a comment\n"
      "  Begin Probe P1\n"
      "    Left=-5\n"
      "    BackColor = &H8000000F\n"
      "    Shade = 0xff\n"
      "    Framed = True\n"
      "    Note = \"\"\n"
      "  End\r\n"
      "  Begin Probe P2\n"
      "  End\n"
      "End\n"
      "# trailing comment";
  FormDocument doc;
  std::string error;
  ASSERT_TRUE(ReadForm(text, &doc, &error)) << error;
  EXPECT_EQ(doc.libraries,
            (std::vector<std::string>{"probe", "../libs/other.dll.so"}));
  EXPECT_EQ(doc.name, "Main");
  ASSERT_EQ(doc.properties.size(), 2u);
  // The file holds a backslash and a t after Tab, so the value is a tab followed by "here"; \x01
  // likewise becomes a single byte.
  EXPECT_EQ(doc.properties[0].value.text, "Tab\there \"quoted\" \\ \x01");
  ASSERT_EQ(doc.controls.size(), 2u);
  const FormControl& p1 = doc.controls[0];
  // Comment lines and blank lines count too: Begin Probe P1 is the ninth line of the text, though
  // only the fifth with content.
  EXPECT_EQ(p1.line, 9);
  ASSERT_EQ(p1.properties.size(), 5u);
  EXPECT_EQ(p1.properties[0].value, Literal::Number(-5));
  // A hexadecimal value with its top bit set stays positive: &H8000000F reads as 2147483663, not
  // as a negative 32-bit number.
  EXPECT_EQ(p1.properties[1].value, Literal::Number(0x8000000FLL));
  EXPECT_EQ(p1.properties[2].value, Literal::Number(255));
  // True is stored as the number -1, so only the property's spelling tells it from a written -1.
  EXPECT_EQ(p1.properties[3].value, Literal::Number(-1));
  EXPECT_EQ(p1.properties[4].value, Literal::Text(""));
  EXPECT_EQ(p1.properties[4].line, 14);

  const std::string written = WriteForm(doc);
  FormDocument again;
  ASSERT_TRUE(ReadForm(written, &again, &error)) << error << "\n" << written;
  EXPECT_EQ(again, doc);
  // Comparing the two texts covers what == skips: a spelling lost in the second reading would
  // change the output here.
  EXPECT_EQ(WriteForm(again), written);
}

TEST(FormFile, MalformedLinesAreReportedWithTheirNumber) {
  const std::string ok_head = "Begin Form F\n";
  struct Case {
    // A std::string, not a C string, because one case holds a zero byte: it is built with its
    // length, 16, since a plain literal would end at the zero.
    std::string text;
    // The whole message, compared exactly, so rewording one in the reader means changing it here
    // as well.
    const char* error;
  } cases[] = {
      {"", "line 1: the file has no Begin Form"},
      {"# only a comment\n", "line 2: the file has no Begin Form"},
      {"Caption = 1\n", "line 1: expected Library or Begin Form"},
      {"Library probe\n", "line 1: Library needs a file name in quotes"},
      {"Library \"\"\n", "line 1: Library needs a file name in quotes"},
      {"Library \"a\" b\n", "line 1: unexpected text after the library name"},
      {"Begin Thing F\n", "line 1: the first block must be Begin Form NAME"},
      {"Begin Form\n", "line 1: Begin Form needs the form's name"},
      {"Begin Form F G\n", "line 1: unexpected text after the form's name"},
      {ok_head, "line 2: the file ends before the End of its block"},
      {ok_head + " Begin P X\n",
       "line 3: the file ends before the End of its block"},
      {ok_head + "Library \"x\"\nEnd\n",
       "line 2: Library must come before Begin Form"},
      {ok_head + " Caption \"x\"\nEnd\n", "line 2: expected '=' after Caption"},
      {ok_head + " Caption =\nEnd\n", "line 2: Caption: a value is missing"},
      {ok_head + " Caption = \"open\nEnd\n",
       "line 2: Caption: the text has no closing quote"},
      {ok_head + " Caption = \"bad \\q\"\nEnd\n",
       "line 2: Caption: unknown escape \\q"},
      {ok_head + " Caption = \"\\x0\"\nEnd\n",
       "line 2: Caption: \\x must be followed by two hexadecimal digits"},
      {ok_head + " Caption = \"\\x00\"\nEnd\n",
       "line 2: Caption: a text cannot hold a zero byte"},
      {ok_head + " Caption = \"a\x02\"\nEnd\n",
       "line 2: Caption: a control character inside a text"},
      {ok_head + " Width = 4294967296\nEnd\n",
       "line 2: Width: the number is too large"},
      {ok_head + " Width = -2147483649\nEnd\n",
       "line 2: Width: the number is too large"},
      {ok_head + " Width = &H123456789\nEnd\n",
       "line 2: Width: a hexadecimal number needs 1 to 8 digits"},
      {ok_head + " Width = &H\nEnd\n",
       "line 2: Width: a hexadecimal number needs 1 to 8 digits"},
      {ok_head + " Width = 12px\nEnd\n",
       "line 2: Width: a number runs into letters"},
      {ok_head + " Width = maybe\nEnd\n",
       "line 2: Width: expected a number, True, False or a text in quotes"},
      {ok_head + " Width = 1 2\nEnd\n",
       "line 2: unexpected text after the value of Width"},
      {ok_head + " Width = 1\n Width = 2\nEnd\n",
       "line 3: Width is given twice (first on line 2)"},
      {ok_head + " = 1\nEnd\n",
       "line 2: expected a property name, Begin or End"},
      {ok_head + " Begin= 2\nEnd\n",
       "line 2: Begin begins a line of its own, not a property"},
      {ok_head + " Begin P A\n  end=1\n End\nEnd\n",
       "line 3: end begins a line of its own, not a property"},
      {ok_head + " Library= 3\nEnd\n",
       "line 2: Library begins a line of its own, not a property"},
      {"Library \"a\" # b\n" + ok_head + " Caption = 1 2 # 3\nEnd\n",
       "line 3: unexpected text after the value of Caption"},
      {ok_head + " Begin\nEnd\n", "line 2: Begin needs a control class"},
      {ok_head + " Begin P\nEnd\n", "line 2: Begin P needs the control's name"},
      {ok_head + " Begin Form G\nEnd\n",
       "line 2: a form cannot hold another form"},
      {ok_head + " Begin P F\nEnd\n",
       "line 2: the control's name F is the form's name"},
      {ok_head + " Begin P A\n End\n Begin Q a\n End\nEnd\n",
       "line 4: a second control named a (the first is on line 2)"},
      {ok_head + " Begin P A\n  Begin Q B\n",
       "line 3: a control cannot hold another control"},
      {ok_head + " Begin P A\n End x\n", "line 3: unexpected text after End"},
      {ok_head + "End\nEnd\n", "line 3: nothing may follow the form's End"},
      {ok_head + " Caption = \"" + std::string(5000, 'x') + "\"\nEnd\n",
       "line 2: the line is longer than 4096 bytes"},
      {ok_head + " Begin P " + std::string(41, 'n') + "\n End\nEnd\n",
       "line 2: Begin P needs the control's name"},
      {ok_head + std::string("Caption = \"a\0b\"\n", 16) + "End\n",
       "line 2: a zero byte in the file"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, as a failed ReadForm leaves the document unspecified.
    FormDocument doc;
    std::string error;
    EXPECT_FALSE(ReadForm(c.text, &doc, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// A comment may follow a line's content, outside a quoted text; numbers
// keep the spelling they were read in.
TEST(FormFile, CommentsAfterLinesAndSpellingsKept) {
  const char* text =
      "Library \"probe\"   # libraries first\n"
      "Begin Form Main   ' exactly one\n"
      "  Caption = \"a # b 'c'\"  # the caption\n"
      "  BackColor = &H00C0C0C0\n"
      "  Begin Probe P1 # a control\n"
      "    Framed = True#no blank needed\n"
      "    Shade = 0x0000ff\n"
      "    Count = -1\n"
      "  End # of P1\n"
      "End\n";
  FormDocument doc;
  std::string error;
  ASSERT_TRUE(ReadForm(text, &doc, &error)) << error;
  // Comment marks inside quotes belong to the text; only the # after the closing quote starts a
  // comment.
  EXPECT_EQ(doc.properties[0].value, Literal::Text("a # b 'c'"));
  ASSERT_EQ(doc.controls.size(), 1u);
  EXPECT_EQ(doc.controls[0].properties[0].value, Literal::Number(-1));
  // Framed and Count both hold -1 yet are written as True and -1, each by its kept spelling.
  // Hexadecimal is kept as a kind, not letter for letter: 0x0000ff comes out as &H000000FF.
  EXPECT_EQ(WriteForm(doc),
            "Library \"probe\"\n"
            "Begin Form Main\n"
            "  Caption = \"a # b 'c'\"\n"
            "  BackColor = &H00C0C0C0\n"
            "  Begin Probe P1\n"
            "    Framed = True\n"
            "    Shade = &H000000FF\n"
            "    Count = -1\n"
            "  End\n"
            "End\n");
}

// Random forms from pieces that sit close to the format's own words: every
// text the reader takes is written back so that it reads the same.
TEST(FormFile, RandomFormsReadBackAsWritten) {
  // Some names are the format's own words, so a line such as "End=1" must be refused, while
  // begin_2 and EndX only start like them.
  const char* names[] = {"Begin", "End",     "Library", "Form", "Caption",
                         "P1",    "begin_2", "EndX",    "x"};
  const char* gaps[] = {" = ", "=", "= ", " =", "\t=\t"};
  const char* values[] = {"1",    "-7",        "&H00FF00FF",  "0x1",
                          "True", "false",     "\"t # 'q'\"", "\"\\\"\"",
                          "\"\"", "4294967295"};
  uint32_t seed = 99;
  auto pick = [&](size_t n) {
    // The product wraps at 32 bits. The low bits of such a generator repeat after short periods,
    // so the result is taken from bit 8 up. From seed 99 the first state is 1873839200, shifted
    // 7319684, which is even: the first form has no Library line.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int read = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = pick(2) ? "Library \"probe\"\n" : "";
    text += "Begin Form F\n";
    // Appends n property lines to the text of this round. Names are drawn independently, so a
    // block may repeat one, which the reader refuses.
    auto lines = [&](int n) {
      for (int i = 0; i < n; ++i) {
        text += std::string(names[pick(std::size(names))]) +
                gaps[pick(std::size(gaps))] + values[pick(std::size(values))] +
                (pick(3) == 0 ? " # c\n" : "\n");
      }
    };
    lines(static_cast<int>(pick(3)));
    // The count c is added to the control's name, so two controls of one form differ in their last
    // digit and are never refused as duplicates.
    for (int c = static_cast<int>(pick(3)); c > 0; --c) {
      text += " Begin Probe " + std::string(names[pick(std::size(names))]) +
              std::to_string(c) + "\n";
      lines(static_cast<int>(pick(4)));
      text += " End\n";
    }
    text += "End\n";
    FormDocument doc;
    std::string error;
    // A refusal is a fair outcome here; just the forms the reader accepts have to survive the
    // round trip.
    if (!ReadForm(text, &doc, &error)) continue;
    ++read;
    const std::string written = WriteForm(doc);
    FormDocument again;
    ASSERT_TRUE(ReadForm(written, &again, &error)) << error << "\n"
                                                   << text << "---\n"
                                                   << written;
    EXPECT_EQ(again, doc) << text;
    EXPECT_EQ(WriteForm(again), written);
  }
  // Without this floor, a reader that refused everything would skip all the rounds and pass.
  EXPECT_GT(read, 100);  // the pieces make readable forms often enough
}

TEST(FormFile, LiteralsWriteAsTheyRead) {
  // The numbers are the ends of the accepted range, and 2147483648, which has the same low 32 bits
  // as -2147483648 and would be confused with it if narrowed. The text mixes control characters, a
  // quote, a backslash and a byte above 127.
  for (const Literal& v :
       {Literal::Number(0), Literal::Number(-2147483648LL),
        Literal::Number(4294967295LL), Literal::Number(2147483648LL),
        Literal::Text("\x7f\x1f\n\r\t\"\\ \xe9")}) {
    Literal back;
    size_t used = 0;
    std::string error;
    const std::string w = WriteLiteral(v);
    ASSERT_TRUE(ReadLiteral(w, &back, &used, &error)) << w << ": " << error;
    EXPECT_EQ(back, v) << w;
    // The reader must use up all that was written; a tail left over would be refused in a form as
    // text after the value.
    EXPECT_EQ(used, w.size());
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Damaged copies of a good file: bytes changed, cut out and repeated at
// random (a fixed seed). Each is read, refused with a line-numbered message
// or accepted; under the sanitizers a read outside the text would show.
TEST(FormFile, DamagedFilesAreReadOrRefusedWithALine) {
  const std::string good =
      "Library \"probe\"\nBegin Form Main\n  Caption = \"A \\x41 "
      "\\\"form\\\"\"\n"
      "  Width = &H140\n  Begin Probe P1\n    Left = -5\n    Note = \"n\"\n  "
      "End\nEnd\n";
  // Declared outside the loop and passed by address, so its state can carry on from one round to
  // the next.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    const std::string text =
        Damaged(good, "\"\\=&Hx0 \n\t#'BeginEndForm", &seed);
    FormDocument doc;
    std::string error;
    if (!ReadForm(text, &doc, &error)) {
      // Searching from position 0 tests the start of the message alone; the number and the words
      // depend on the damage.
      EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    } else {
      FormDocument again;
      // Damage can leave a valid form, for instance when a letter of the caption changes. Such a
      // form must then read back equal to what was accepted.
      EXPECT_TRUE(ReadForm(WriteForm(doc), &again, &error)) << error;
      EXPECT_EQ(again, doc);
    }
  }
}

}  // namespace
}  // namespace host
