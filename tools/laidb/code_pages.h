// code_pages.h - the single-byte code pages of DBF text (cp437, cp850,
// cp1252, latin1) and their conversion to and from UTF-8.
//
// Every byte of every page converts to one code point and back, so a dump
// and an import of the same page give back the bytes they started from.
#ifndef TOOLS_LAIDB_CODE_PAGES_H
#define TOOLS_LAIDB_CODE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace laidb {

// One built-in page.
struct CodePage {
  const char* name;
  const uint16_t* upper;  // code points of 0x80-0xFF; null for ISO 8859-1
};

// The page of that name, or null.
const CodePage* FindCodePage(const std::string& name);
// The page a DBF header's language driver byte (offset 29) names, or null.
const CodePage* CodePageOfDriver(uint8_t driver);
// The names FindCodePage knows, for messages.
const char* CodePageNames();

std::string ToUtf8(const CodePage* page, const uint8_t* bytes, size_t count);
// Converts UTF-8 text to the page's bytes; false with *problem set when the
// text is not UTF-8 or holds a character the page has no byte for.
bool FromUtf8(const CodePage* page, const std::string& text, std::string* bytes,
              std::string* problem);

}  // namespace laidb

#endif  // TOOLS_LAIDB_CODE_PAGES_H
