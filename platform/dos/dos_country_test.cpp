// Country settings and the built-in collating tables.
#include <stdlib.h>

#include <string>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

// Checks the country settings and the two built-in collating tables through the layer's public
// calls. The settings come from process-wide environment variables, which the fixture clears after
// each test, or from seams that take precedence over them. The table tests fetch a whole answer
// through one helper and compare weights by character code: first the rules common to both code
// pages, then what is particular to each. The last test covers refusals and seam-shaped answers.
class DosCountryTest : public DosTest {
 protected:
  // The variables belong to the process, so values left set would reach later tests run in it.
  void TearDown() override {
    unsetenv("COUNTRY");
    unsetenv("CODEPAGE");
    DosTest::TearDown();
  }
};

TEST_F(DosCountryTest, CountryAndCodePageComeFromTheEnvironment) {
  // Each variable falls back on its own: "44" with no code page gives 44 and 437. "85O" ends in a
  // letter, so parsing stops before the end of the text and 437 is used. 70000 is refused rather
  // than cut to 16 bits, which would give 4464.
  struct Case {
    const char* country;  // null: unset
    const char* codepage;
    uint16_t expected_country;
    uint16_t expected_codepage;
  } cases[] = {
      {nullptr, nullptr, 1, 437}, {"49", "850", 49, 850},
      {"44", nullptr, 44, 437},   {"x", "85O", 1, 437},
      {"", "", 1, 437},           {"70000", "0", 1, 437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.country ? c.country : "-") << "/"
                                    << (c.codepage ? c.codepage : "-"));
    // A null must unset the variable, or the third case would still see the 850 set by the second.
    c.country ? setenv("COUNTRY", c.country, 1) : unsetenv("COUNTRY");
    c.codepage ? setenv("CODEPAGE", c.codepage, 1) : unsetenv("CODEPAGE");
    uint16_t country = 0, codepage = 0;
    ASSERT_EQ(dos::CountryInfo(&country, &codepage), 0);
    EXPECT_EQ(country, c.expected_country);
    EXPECT_EQ(codepage, c.expected_codepage);
  }
  // The environment still holds 70000 and 0 here, so 33 and 850 can only come from the seam.
  dos::seams::SetCountry(33, 850);
  uint16_t country = 0, codepage = 0;
  ASSERT_EQ(dos::CountryInfo(&country, &codepage), 0);
  EXPECT_EQ(country, 33);
  EXPECT_EQ(codepage, 850);
  // The failure is tested before the set values, so it wins although 33 and 850 are still in
  // place.
  dos::seams::FailCountryInfo(1);
  EXPECT_EQ(dos::CountryInfo(&country, &codepage), 1);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed call
// the caller compares against a zeroed table.
dos::CollateAnswer Table(uint16_t codepage) {
  dos::CollateAnswer answer{};
  EXPECT_EQ(dos::CollateTable(1, codepage, &answer), 0) << codepage;
  EXPECT_EQ(answer.info_id, 6);
  EXPECT_EQ(answer.size, 256);
  return answer;
}

TEST_F(DosCountryTest, BothTablesFoldCaseAndKeepAsciiElsewhere) {
  for (uint16_t codepage : {437, 850}) {
    SCOPED_TRACE(codepage);
    const dos::CollateAnswer t = Table(codepage);
    for (int c = 0; c < 0x80; ++c) {
      const int expected = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      EXPECT_EQ(t.table[c], expected) << c;
    }
    for (int c = 0; c < 256; ++c) {
      // A weight is a final weight: the base letter weighs as itself.
      EXPECT_EQ(t.table[t.table[c]], t.table[c]) << c;
      // Upper-case letters weigh as themselves, and every accented letter
      // lands on an ASCII capital.
      if (t.table[c] != c && c >= 0x80) {
        const bool capital = t.table[c] >= 'A' && t.table[c] <= 'Z';
        const bool one_of_the_symbols =
            codepage == 437 && (t.table[c] == '$' || t.table[c] == '?' ||
                                t.table[c] == '!' || t.table[c] == '"');
        // 0xE7 weighs as 0xE8, which is not an ASCII capital but weighs as itself, so the
        // final-weight check above still holds.
        const bool thorn = codepage == 850 && c == 0xE7;
        EXPECT_TRUE(capital || one_of_the_symbols || thorn) << c;
      }
    }
    // Letters both code pages share, at the same codes.
    struct Letter {
      int code;
      char base;
    } shared[] = {{0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x84, 'A'},
                  {0x8E, 'A'}, {0x90, 'E'}, {0x94, 'O'}, {0x99, 'O'},
                  {0x9A, 'U'}, {0xA4, 'N'}, {0xA5, 'N'}, {0xE1, 'S'}};
    // Codes on which the pages differ are left out, such as 0x9B: '$' in 437, 'O' in 850.
    for (const Letter& l : shared) EXPECT_EQ(t.table[l.code], l.base) << l.code;
  }
}

TEST_F(DosCountryTest, CodePage437WeighsAsItsDosTable) {
  const dos::CollateAnswer t = Table(437);
  // Position i stands for code 0x80 + i, so the 38 characters end at 0xA5.
  const std::string high = "CUEAAAACEEEIIIAAEAAOOOUUYOU$$$$$AIOUNN";
  for (size_t i = 0; i < high.size(); ++i)
    EXPECT_EQ(t.table[0x80 + i], static_cast<uint8_t>(high[i])) << i;
  EXPECT_EQ(t.table[0xA8], '?');
  EXPECT_EQ(t.table[0xAD], '!');
  EXPECT_EQ(t.table[0xAE], '"');
  EXPECT_EQ(t.table[0xAF], '"');
  EXPECT_EQ(t.table[0xE1], 'S');
  // Counting the changed weights from 0xA6 up shows that the five checked above are the only ones
  // there.
  int changed_above_a5 = 0;
  for (int c = 0xA6; c < 256; ++c) changed_above_a5 += t.table[c] != c;
  EXPECT_EQ(changed_above_a5, 5);
}

TEST_F(DosCountryTest, CodePage850WeighsAccentedLettersAsTheirBase) {
  // 0xA8, 0xAD and 0xAE, which 437 folds to ASCII punctuation, must keep their own weight here.
  const dos::CollateAnswer t = Table(850);
  struct Letter {
    int code;
    char base;
  } letters[] = {
      {0x9B, 'O'}, {0x9D, 'O'}, {0xB5, 'A'}, {0xB6, 'A'}, {0xB7, 'A'},
      {0xC6, 'A'}, {0xC7, 'A'}, {0xD2, 'E'}, {0xD3, 'E'}, {0xD4, 'E'},
      {0xD6, 'I'}, {0xD7, 'I'}, {0xD8, 'I'}, {0xDE, 'I'}, {0xE0, 'O'},
      {0xE2, 'O'}, {0xE3, 'O'}, {0xE4, 'O'}, {0xE5, 'O'}, {0xE9, 'U'},
      {0xEA, 'U'}, {0xEB, 'U'}, {0xEC, 'Y'}, {0xED, 'Y'}, {0xD0, 'D'},
      {0xD1, 'D'}, {0x98, 'Y'},
  };
  for (const Letter& l : letters) EXPECT_EQ(t.table[l.code], l.base) << l.code;
  // Symbols and box drawing weigh as themselves.
  for (int c : {0x9C, 0x9E, 0x9F, 0xA8, 0xAD, 0xAE, 0xB0, 0xB3, 0xC4, 0xCF,
                0xDB, 0xE6, 0xF1, 0xFE, 0xFF})
    EXPECT_EQ(t.table[c], c) << c;
}

TEST_F(DosCountryTest, OtherCodePagesAndSeamsRefuse) {
  dos::CollateAnswer answer{};
  for (uint16_t codepage : {0, 852, 866, 1252, 0xFFFF}) {
    SCOPED_TRACE(codepage);
    EXPECT_NE(dos::CollateTable(1, codepage, &answer), 0);
  }
  EXPECT_TRUE(dos::EnhancedMode());
  dos::seams::SetEnhancedMode(false);
  EXPECT_FALSE(dos::EnhancedMode());
  // The seam replaces only the id and size, after the table has been copied in full.
  dos::seams::SetCollateAnswerShape(7, 128);
  ASSERT_EQ(dos::CollateTable(1, 437, &answer), 0);
  EXPECT_EQ(answer.info_id, 7);
  EXPECT_EQ(answer.size, 128);
  // This failure comes before the table lookup, so even the built-in 437 is refused.
  dos::seams::FailCollateTable(2);
  EXPECT_EQ(dos::CollateTable(1, 437, &answer), 2);
}

}  // namespace
