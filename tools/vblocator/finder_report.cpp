// The report text (finder_report.h).
#include "tools/vblocator/finder_report.h"

#include <cstdio>

namespace finder {

// Builds the report from a bounded head and two names, each cut on its own, so a long class name
// never shortens the caption.
std::string FormatReport(std::int16_t id, std::uint16_t window,
                         std::string_view class_name,
                         std::string_view caption) {
  char head[sizeof("ID: -32768\nhWnd: 65535\nClass: ")];
  std::snprintf(head, sizeof head, "ID: %i\nhWnd: %u\nClass: ", id,
                unsigned{window});
  std::string report = head;
  report += class_name.substr(0, kNameLimit);
  report += "\nCaption: ";
  report += caption.substr(0, kNameLimit);
  return report;
}

std::string ClipboardText(std::string_view report) {
  std::string text;
  char before = 0;
  for (char c : report) {
    // Only a bare line feed gains a carriage return: "a\nb" becomes "a\r\nb", while "a\r\nb" stays
    // as it is.
    if (c == '\n' && before != '\r') text += '\r';
    text += c;
    before = c;
  }
  return text;
}

bool HoldsReport(std::string_view area) {
  return area.find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace finder
