// Tests of the script parser: the statements and their parts, and a table
// of faulty lines reported with their number.
#include "host/script.h"

#include <gtest/gtest.h>

#include "host/testing/damaged_text.h"

namespace host {
namespace {

// One text holds the bare and full forms of most statements; the checks then walk s.main in source
// order. The on block becomes an entry of s.handlers instead, so the fourteen lines leave nine
// main statements. SET in capitals parses like set.
TEST(Script, ParsesEveryStatement) {
  const char* text =
      "# comment\n"
      "SET List1.List(i.Value + 1) = \"a\" & B.Caption\n"
      "print 1, \"two\"\n"
      "print\n"
      "call List1.AddItem \"x\", 3\n"
      "call List1.Refresh\n"
      "wait\n"
      "wait 250\n"
      "on Label1.Clicked\n"
      "  set Label1.Caption = \"hit\"\n"
      "  quit 3\n"
      "end\n"
      "onerror continue\n"
      "quit\n";
  Script s;
  std::string error;
  ASSERT_TRUE(ParseScript(text, &s, &error)) << error;
  // An ASSERT stops the test here when the count is wrong, so the indexing below cannot run past
  // the end of the vector.
  ASSERT_EQ(s.main.size(), 9u);
  const Statement& set = s.main[0];
  EXPECT_EQ(set.kind, Statement::Kind::kSet);
  EXPECT_EQ(set.line, 2);
  EXPECT_EQ(set.object, "List1");
  EXPECT_EQ(set.member, "List");
  // The expression in parentheses goes to index, while the value after = goes to args, so set has
  // one of each.
  ASSERT_EQ(set.index.size(), 1u);
  EXPECT_EQ(set.index[0].kind, Expr::Kind::kBinary);
  EXPECT_EQ(set.index[0].op, '+');
  EXPECT_EQ(set.index[0].sub[0].object, "i");
  ASSERT_EQ(set.args.size(), 1u);
  EXPECT_EQ(set.args[0].op, '&');
  EXPECT_EQ(set.args[0].sub[1].member, "Caption");
  // For print and call, args holds the comma-separated values, and it is empty when none are
  // given.
  EXPECT_EQ(s.main[1].args.size(), 2u);
  EXPECT_TRUE(s.main[2].args.empty());
  EXPECT_EQ(s.main[3].args.size(), 2u);
  EXPECT_TRUE(s.main[4].args.empty());
  // A bare wait is stored as -1, which differs from every number a script can give, since wait
  // accepts 0 to 3600000. A bare quit, checked below, is stored as 0.
  EXPECT_EQ(s.main[5].number, -1);
  EXPECT_EQ(s.main[6].number, 250);
  EXPECT_TRUE(s.main[7].go_on);
  EXPECT_EQ(s.main[8].number, 0);
  ASSERT_EQ(s.handlers.size(), 1u);
  EXPECT_EQ(s.handlers[0].member, "Clicked");
  ASSERT_EQ(s.handlers[0].body.size(), 2u);
  // The indented quit 3 belongs to the handler's body, not to main, whose own quit is the last
  // statement.
  EXPECT_EQ(s.handlers[0].body[1].number, 3);
}

// + and - bind more tightly than &, parentheses group, and a comment may
// follow a statement outside a quoted text.
TEST(Script, ExpressionsCommentsAndBlocks) {
  const char* text =
      "print \"n=\" & 5 + 3 - 1   # a comment\n"
      "print (\"a\" & 1) & 2 ' another\n"
      "print \"#not 'a' comment\"\n"
      "if A.B + 1 >= 2 # on the if line\n"
      "  if 1 <> 2\n"
      "    print 1\n"
      "  end\n"
      "else\n"
      "  print 2\n"
      "end\n"
      "on L.MouseDown\n"
      "  print Button, X + Y\n"
      "end\n";
  Script s;
  std::string error;
  ASSERT_TRUE(ParseScript(text, &s, &error)) << error;
  ASSERT_EQ(s.main.size(), 4u);
  const Expr& join = s.main[0].args[0];
  ASSERT_EQ(join.op, '&');  // "n=" & ((5 + 3) - 1)
  EXPECT_EQ(join.sub[0].literal, Literal::Text("n="));
  EXPECT_EQ(join.sub[1].op, '-');
  EXPECT_EQ(join.sub[1].sub[0].op, '+');
  // The parenthesised join is the left operand of the outer &.
  EXPECT_EQ(s.main[1].args[0].sub[0].op, '&');
  // Between double quotes, # and ' are plain characters and start no comment.
  EXPECT_EQ(s.main[2].args[0].literal, Literal::Text("#not 'a' comment"));
  const Statement& outer = s.main[3];
  EXPECT_EQ(outer.kind, Statement::Kind::kIf);
  EXPECT_EQ(outer.compare, Compare::kGreaterOrEqual);
  ASSERT_EQ(outer.body.size(), 1u);
  EXPECT_EQ(outer.body[0].compare, Compare::kUnequal);
  // The first end closes the inner if, so the else after it belongs to the outer one and the inner
  // body keeps just its print.
  EXPECT_EQ(outer.body[0].body.size(), 1u);
  ASSERT_EQ(outer.else_body.size(), 1u);
  EXPECT_EQ(outer.else_body[0].line, 9);
  ASSERT_EQ(s.handlers.size(), 1u);
  // Button needs no object before it because it is a parameter of MouseDown. Outside such a
  // handler a bare name is refused, as the print KeyCode case below shows.
  const Expr& button = s.handlers[0].body[0].args[0];
  EXPECT_EQ(button.kind, Expr::Kind::kParameter);
  EXPECT_EQ(button.member, "Button");
  EXPECT_EQ(s.handlers[0].body[0].args[1].sub[1].kind, Expr::Kind::kParameter);
}

TEST(Script, FaultyLinesNameTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump A.B\n", "line 1: unknown statement jump"},
      {"\n= 3\n", "line 2: expected a statement"},
      {"set A = 1\n", "line 1: set needs OBJECT.PROPERTY"},
      {"set A.B 1\n", "line 1: expected = after the property"},
      {"set A.B(1 = 1\n", "line 1: expected ) after the index"},
      {"set A.B = \n", "line 1: a value is missing"},
      {"set A.B = 1 2\n", "line 1: unexpected text at the end of the line"},
      {"set A.B = C\n", "line 1: expected OBJECT.PROPERTY"},
      {"print \"open\n", "line 1: the text has no closing quote"},
      {"print 1,\n", "line 1: a value is missing"},
      {"print 1 &H2\n", "line 1: expected &, + or - between values"},
      {"call A\n", "line 1: call needs OBJECT.METHOD"},
      {"wait soon\n", "line 1: wait takes a number from 0 to 3600000"},
      {"wait -1\n", "line 1: wait takes a number from 0 to 3600000"},
      {"wait 5 6\n", "line 1: unexpected text after wait"},
      {"quit \"x\"\n", "line 1: quit takes a number from 0 to 3600000"},
      {"onerror maybe\n", "line 1: onerror takes continue or stop"},
      {"on A\n", "line 1: on needs OBJECT.EVENT and nothing after it"},
      {"on A.B\n on C.D\n", "line 2: an on block cannot hold another"},
      {"on A.B\n if 1 = 1\n  on C.D\n",
       "line 3: an on block cannot hold another"},
      {"end\n", "line 1: end without on or if"},
      {"else\n", "line 1: else without if"},
      {"if 1 = 1\nelse\nelse\nend\n", "line 3: else without if"},
      {"if 1 = 1\n print 1\n", "line 1: if without end"},
      {"if 1\nend\n", "line 1: if needs a comparison: = <> < > <= or >="},
      {"if 1 = \nend\n", "line 1: a value is missing"},
      {"if 1 = 1 2\nend\n", "line 1: unexpected text at the end of the line"},
      {"if 1 = 1\n on A.B\n end\nend\n", "line 2: on cannot stand inside if"},
      {"print (1 + 2\n", "line 1: expected ) after the value"},
      {"end # closing\n", "line 1: end without on or if"},
      {"print KeyCode\n", "line 1: expected OBJECT.PROPERTY"},
      {"print 1\non A.B\nprint 2\n", "line 2: on block without end"},
  };
  for (const Case& c : cases) {
    // A new script and error for each row keep one case's result from hiding another's.
    Script s;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Damaged copies of a good script, read or refused with a line number.
TEST(Script, DamagedScriptsAreParsedOrRefusedWithALine) {
  const std::string good =
      "set A.B(1 + C.D) = \"x\" & E.F\nprint 1, \"t\\n\"\ncall A.AddItem "
      "\"y\", 2\n"
      "on A.Click\n  wait 10\n  quit 1\nend\nonerror continue\n";
  // The seed is fixed, and Damaged moves it on with each call, so the rounds get different edits
  // but a failing round comes back in the next run.
  uint32_t seed = 777;
  for (int round = 0; round < 3000; ++round) {
    // Each round starts again from the good text, so damage does not pile up. The pieces are
    // mostly characters with a meaning in the syntax, which reach more of the parser than random
    // bytes would.
    const std::string text = Damaged(good, "\"\\=&(),.+-x0 \nonend", &seed);
    Script s;
    std::string error;
    if (!ParseScript(text, &s, &error)) {
      // Damage can leave a valid script, so success is accepted as it is. On refusal rfind with
      // position 0 tests just the start of the message.
      EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
  }
}

}  // namespace
}  // namespace host
