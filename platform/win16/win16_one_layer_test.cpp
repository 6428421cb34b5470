// One layer in a process: the program and every library it loads (the host
// and its control libraries) share the layer's handle tables and capture, so
// a 16-bit handle made in a library means the same object in the program,
// and the other way round.
#include "testing/gui/gtest_winelib.h"

#include "testing/gui/demo_fixture.h"
#include "testing/gui/other_module/other_module.h"

namespace {

using namespace win16;

class OtherModule : public DemoWindow {
 protected:
  void SetUp() override {
    DemoWindow::SetUp();
    library_ = LoadLibraryA(
        (gui_test::ProgramFolder() + "/" + other_module::kFileName).c_str());
    ASSERT_NE(library_, nullptr);
    Find(make_, "OtherMake16");
    Find(resolve_, "OtherResolve16");
    Find(set_capture_, "OtherSetCapture16");
    Find(get_capture_, "OtherGetCapture16");
    ASSERT_TRUE(make_ && resolve_ && set_capture_ && get_capture_);
  }
  void TearDown() override {
    ReleaseCapture16();
    if (library_) FreeLibrary(library_);
    DemoWindow::TearDown();
  }

  template <class F>
  void Find(F& f, const char* name) {
    f = reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }

  // The program's layer's answer for a 16-bit handle of the kind.
  static std::uintptr_t Resolve(int kind, std::uint16_t bits) {
    switch (kind) {
      case other_module::kFont:
        return reinterpret_cast<std::uintptr_t>(ToNative(Hfont16{bits}));
      case other_module::kBrush:
        return reinterpret_cast<std::uintptr_t>(ToNative(Hbrush16{bits}));
      default:
        return reinterpret_cast<std::uintptr_t>(ToNative(Hdc16{bits}));
    }
  }

  HMODULE library_ = nullptr;
  other_module::Make16 make_ = nullptr;
  other_module::Resolve16 resolve_ = nullptr;
  other_module::SetCapture16 set_capture_ = nullptr;
  other_module::GetCapture16 get_capture_ = nullptr;
};

TEST_F(OtherModule, DrawingHandlesMadeInALibraryResolveInTheProgram) {
  for (int kind :
       {other_module::kFont, other_module::kBrush, other_module::kDc}) {
    std::uintptr_t full = 0;
    std::uint16_t bits = make_(kind, &full);
    ASSERT_NE(full, 0u) << "kind " << kind;
    ASSERT_NE(full, std::uintptr_t{bits})
        << "the platform's handle has more than 16 bits";
    EXPECT_EQ(Resolve(kind, bits), full) << "kind " << kind;
    EXPECT_EQ(resolve_(kind, bits), full) << "kind " << kind;
  }
}

TEST_F(OtherModule, DrawingHandlesMadeInTheProgramResolveInALibrary) {
  HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0,
                           0, 0, "Arial");
  HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
  EXPECT_EQ(resolve_(other_module::kFont, Bits(To16(font))),
            reinterpret_cast<std::uintptr_t>(font));
  EXPECT_EQ(resolve_(other_module::kBrush, Bits(To16(brush))),
            reinterpret_cast<std::uintptr_t>(brush));
  DeleteObject(font);
  DeleteObject(brush);
}

TEST_F(OtherModule, CaptureTakenInALibraryIsTheProgramsCapture) {
  Hwnd16 list = Window16(demo::kListId);
  set_capture_(Bits(list));
  EXPECT_EQ(GetCapture16(), list);
  ReleaseCapture16();
  EXPECT_EQ(get_capture_(), 0u)
      << "released in the program, released in the library";
}

}  // namespace
