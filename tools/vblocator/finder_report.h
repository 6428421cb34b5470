// The finder's report: the text the report area shows for one window, and
// the same text as the clipboard takes it. Plain code, no platform calls.
//
// Report format: "ID: %i\nhWnd: %u\nClass: " with the control identifier as
// a signed decimal and the window's 16-bit handle as an unsigned decimal,
// then the class name, "\nCaption: " and the window text; the class name and
// the text each keep at most kNameLimit characters (bytes), the rest is cut.
#ifndef TOOLS_VBLOCATOR_FINDER_REPORT_H
#define TOOLS_VBLOCATOR_FINDER_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace finder {

constexpr std::size_t kNameLimit = 126;

// The longest report: the longest identifier and handle, both names at the
// limit, and the terminating zero.
constexpr std::size_t kReportSize = sizeof("ID: -32768\nhWnd: 65535\nClass: ") -
                                    1 + kNameLimit + sizeof("\nCaption: ") - 1 +
                                    kNameLimit + 1;

std::string FormatReport(std::int16_t id, std::uint16_t window,
                         std::string_view class_name, std::string_view caption);

// The report with its line ends as the clipboard's text has them ("\r\n").
std::string ClipboardText(std::string_view report);

// A report area that holds no report: empty, or the blanks a search starts
// with.
bool HoldsReport(std::string_view area);

}  // namespace finder

#endif  // TOOLS_VBLOCATOR_FINDER_REPORT_H
