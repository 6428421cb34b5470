// test_wave.h - a wave file for the sound tests: 16-bit stereo samples that
// are never 0, written to the test's artifact folder, so that what the
// session's sound device played can be compared with them byte for byte.
#ifndef CONTROLS_LABEL3D_GUI_TEST_WAVE_H
#define CONTROLS_LABEL3D_GUI_TEST_WAVE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/gui/gui_test_tools.h"

namespace label3d::testing {

struct Wave {
  std::string path;
  std::vector<std::uint8_t> samples;
};

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Wave MakeWave(const std::string& name, int ms) {
  constexpr int kRate = 44100, kChannels = 2, kBytes = 2;
  Wave w;
  const int frames = kRate * ms / 1000;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < kChannels; ++c)
      PutLe(w.samples,
            static_cast<std::uint16_t>(700 + (i * 53 + c * 311) % 21000),
            kBytes);
  std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
  PutLe(file, 36 + static_cast<std::uint32_t>(w.samples.size()), 4);
  for (char c : std::string("WAVEfmt "))
    file.push_back(static_cast<std::uint8_t>(c));
  PutLe(file, 16, 4);
  PutLe(file, 1, 2);  // PCM
  PutLe(file, kChannels, 2);
  PutLe(file, kRate, 4);
  PutLe(file, kRate * kChannels * kBytes, 4);
  PutLe(file, kChannels * kBytes, 2);
  PutLe(file, 8 * kBytes, 2);
  for (char c : std::string("data"))
    file.push_back(static_cast<std::uint8_t>(c));
  PutLe(file, static_cast<std::uint32_t>(w.samples.size()), 4);
  file.insert(file.end(), w.samples.begin(), w.samples.end());
  w.path = gui_test::ArtifactPath(name);
  if (FILE* f = std::fopen(w.path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  return w;
}

}  // namespace label3d::testing

#endif  // CONTROLS_LABEL3D_GUI_TEST_WAVE_H
