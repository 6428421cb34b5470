// damaged_text.h - damaged copies of a good text for the readers' tests:
// one to four edits at random places (a byte replaced by one of the pieces,
// bytes cut out, or a run of the text repeated), from a seed the caller
// keeps, so that a run is the same every time.
#ifndef HOST_TESTING_DAMAGED_TEXT_H
#define HOST_TESTING_DAMAGED_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline std::string Damaged(const std::string& good, std::string_view pieces,
                           uint32_t* seed) {
  auto next = [&] {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
  };
  std::string text = good;
  for (int edits = 1 + next() % 4; edits > 0; --edits) {
    const size_t at = next() % (text.size() + 1);
    switch (next() % 3) {
      case 0:
        if (at < text.size()) text[at] = pieces[next() % pieces.size()];
        break;
      case 1:
        text.erase(at, next() % 6);
        break;
      default:
        if (!text.empty())
          text.insert(at, text.substr(next() % text.size(), next() % 8));
        break;
    }
  }
  return text;
}

}  // namespace host

#endif  // HOST_TESTING_DAMAGED_TEXT_H
