// The report text: the format, the cut of long names, the clipboard's form.
#include "tools/vblocator/finder_report.h"

#include <gtest/gtest.h>

#include <string>

namespace finder {
namespace {

// Checks the report functions on plain strings, with no window needed. The cases mix both ends of
// the number ranges with empty names: the identifier must print signed (-1, -32768) and the handle
// unsigned (65535), and an empty caption still leaves its label.
TEST(FinderReport, FormatsIdHandleClassAndCaption) {
  struct Case {
    std::int16_t id;
    std::uint16_t window;
    const char* class_name;
    const char* caption;
    const char* report;
  };
  const Case cases[] = {
      {0, 1234, "Notepad", "Untitled - Notepad",
       "ID: 0\nhWnd: 1234\nClass: Notepad\nCaption: Untitled - Notepad"},
      {15, 65535, "Edit", "", "ID: 15\nhWnd: 65535\nClass: Edit\nCaption: "},
      {-1, 7, "Static",
       "Name:", "ID: -1\nhWnd: 7\nClass: Static\nCaption: Name:"},
      {-32768, 0, "", "", "ID: -32768\nhWnd: 0\nClass: \nCaption: "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatReport(c.id, c.window, c.class_name, c.caption), c.report)
        << c.report;
}

TEST(FinderReport, CutsClassAndCaptionAt126Characters) {
  // The lengths stand just below, at and just above the limit, and far beyond it, so a cut that is
  // off by one shows.
  for (std::size_t length : {125u, 126u, 127u, 300u}) {
    std::string long_class(length, 'c'), long_caption(length, 't');
    std::string report = FormatReport(1, 2, long_class, long_caption);
    std::size_t kept = length < kNameLimit ? length : kNameLimit;
    EXPECT_EQ(report, "ID: 1\nhWnd: 2\nClass: " + std::string(kept, 'c') +
                          "\nCaption: " + std::string(kept, 't'));
    // With one-digit numbers the longest report here is 21 + 126 + 10 + 126 = 283 characters,
    // below the buffer's 293.
    EXPECT_LT(report.size(), kReportSize);
  }
}

TEST(FinderReport, LongestReportFillsTheBufferExactly) {
  std::string report =
      FormatReport(-32768, 65535, std::string(200, 'c'), std::string(200, 't'));
  // The widest numbers make the head 30 characters: 30 + 126 + 10 + 126 = 292, and the terminating
  // zero makes 293.
  EXPECT_EQ(report.size() + 1, kReportSize);
}

TEST(FinderReport, ClipboardTextEndsLinesWithCarriageReturnLineFeed) {
  EXPECT_EQ(ClipboardText("ID: 0\nhWnd: 1\nClass: A\nCaption: "),
            "ID: 0\r\nhWnd: 1\r\nClass: A\r\nCaption: ");
  // Line ends that already have their carriage return must not get a second one.
  EXPECT_EQ(ClipboardText("a\r\nb"), "a\r\nb");
}

TEST(FinderReport, BlankAreaHoldsNoReport) {
  EXPECT_FALSE(HoldsReport(""));
  EXPECT_FALSE(HoldsReport("  "));
  EXPECT_TRUE(HoldsReport("ID: 0\nhWnd: 1\nClass: A\nCaption: "));
}

}  // namespace
}  // namespace finder
