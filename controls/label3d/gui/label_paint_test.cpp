// The label's pixels on the real platform: each case sets properties as the
// host does, repaints the label, and compares every pixel of its window
// with a picture made independently: the form's background, the outline,
// the bevel lines as the platform's line calls draw them (end point
// excluded), and the caption as the platform writes it in the same font,
// placed by the alignment arithmetic from the font's measured size.
#include "testing/gui/gtest_winelib.h"

#include <string>
#include <vector>

#include "controls/interface/host_messages.h"
#include "controls/label3d/gui/label_fixture.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using gui_test::Image;
using label3d::fixture::Fixture;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A COLORREF keeps red in its low byte, while the pixels compared here keep it in the high one:
// RGB(255, 0, 0) is 0x0000FF as a COLORREF and 0xFF0000 as a pixel.
uint32_t Pixel(COLORREF c) {
  return gui_test::Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Rows run from the top with no padding, so (x, y) is at y * w + x. Set drops points outside the
// picture, which lets the callers draw captions and lines that run over the edges, as a window
// clips them.
struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  void Set(int x, int y, COLORREF c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[y * w + x] = Pixel(c);
  }
  // An axis-aligned line from a to b, b not drawn.
  void Line(int ax, int ay, int bx, int by, COLORREF c) {
    // Each step is -1, 0 or 1, so lines may run in either direction and equal end points draw
    // nothing. The line has to be horizontal or vertical: on most slanted ones x and y would never
    // reach the end together and the loop would not stop.
    const int dx = (bx > ax) - (bx < ax), dy = (by > ay) - (by < ay);
    for (int x = ax, y = ay; x != bx || y != by; x += dx, y += dy) Set(x, y, c);
  }
};

// The caption as the platform writes it at (0, 0): its pixels, and which are
// ink (not the background).
struct Ink {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  std::vector<bool> ink;
};

// Draws the text into a bitmap just the size of its cell, in opaque mode, so the cell's background
// is part of the result as well. The font stays the caller's.
Ink Render(HFONT font, const std::string& text, COLORREF fore, COLORREF back) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old_font = SelectObject(dc, font);
  SIZE s;
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  Ink out;
  out.w = s.cx;
  out.h = tm.tmAscent + tm.tmDescent;
  BITMAPINFO info{};
  // The negative height makes row 0 the top one, and 32 bits per pixel leave no padding between
  // rows, so the bits can be read as one plain array.
  info.bmiHeader = {
      sizeof(BITMAPINFOHEADER), out.w, -out.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bmp = SelectObject(dc, bmp);
  SetTextColor(dc, fore);
  SetBkColor(dc, back);
  SetBkMode(dc, OPAQUE);
  TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  // GDI may hold drawing calls back in a batch. Without the flush the bits could be read before
  // the text is in them.
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < out.w * out.h; ++i) {
    // The top byte of a 32-bit pixel carries no colour, so it is masked off before the comparison.
    out.px.push_back(p[i] & 0xFFFFFF);
    out.ink.push_back((p[i] & 0xFFFFFF) != Pixel(back));
  }
  // The bitmap has to leave the device context before it is deleted, since a selected bitmap
  // cannot be deleted.
  SelectObject(dc, old_bmp);
  SelectObject(dc, old_font);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

// properties serves twice: Check sends the list to the label, and FieldsOf replays it to work out
// the expected picture.
struct Case {
  const char* name;
  int window_w, window_h;
  std::vector<std::pair<uint16_t, intptr_t>> properties;
  std::string caption = "Abc";
  bool default_font = false;
  COLORREF back = RGB(192, 192, 192), fore = kBlack;
};

// The label's fields as the case leaves them.
struct Fields {
  int width, height, border_width, align_hor, align_vert;
  bool raised, border, shadow;
  COLORREF shadow_col;
};

Fields FieldsOf(const Case& c) {
  // These are the label's creation values: the window's size, a bevel of 2, left and top
  // alignment, raised, with outline, no shadow, black shadow colour. If the control's defaults
  // change, this line has to follow, or cases that leave a field alone will fail.
  Fields f{c.window_w, c.window_h, 2, 0, 0, true, true, false, kBlack};
  for (auto [p, v] : c.properties) {
    switch (p) {
      case kLabelWidth:
        f.width = static_cast<int>(v);
        break;
      case kLabelHeight:
        f.height = static_cast<int>(v);
        break;
      case kLabelBorderWidth:
        f.border_width = static_cast<int>(v);
        break;
      case kLabelAlignHor:
        f.align_hor = static_cast<int>(v);
        break;
      case kLabelAlignVert:
        f.align_vert = static_cast<int>(v);
        break;
      case kLabelRaised:
        f.raised = v != 0;
        break;
      case kLabelBorder:
        f.border = v != 0;
        break;
      case kLabelTextShadow:
        f.shadow = v != 0;
        break;
      case kLabelTextShadowCol:
        f.shadow_col = static_cast<COLORREF>(v);
        break;
      // Other properties are taken not to change the picture. A new property that is drawn needs a
      // case here.
      default:
        break;
    }
  }
  return f;
}

// Paints in layers, outline, lit bevel, shaded bevel, caption, where a later layer covers an
// earlier one. The order therefore decides the colour of shared pixels.
Picture Expected(const Case& c, HFONT font) {
  const Fields f = FieldsOf(c);
  Picture p{c.window_w, c.window_h,
            std::vector<uint32_t>(c.window_w * c.window_h, Pixel(c.back))};
  if (f.border) {
    // The four lines go round clockwise, and each leaves its end point to the next. At a width of
    // 50 the top line covers x 0 to 48 and the right one starts at (49, 0), so no corner is
    // missing.
    p.Line(0, 0, f.width - 1, 0, kBlack);
    p.Line(f.width - 1, 0, f.width - 1, f.height - 1, kBlack);
    p.Line(f.width - 1, f.height - 1, 0, f.height - 1, kBlack);
    p.Line(0, f.height - 1, 0, 0, kBlack);
  }
  const COLORREF first = f.raised ? kWhite : kGrey,
                 second = f.raised ? kGrey : kWhite;
  // One ring per step, moving inwards. A border width of 0 or less gives no rings.
  for (int i = 1; i <= f.border_width; ++i) {
    // For i = 1 at 50 by 30 this runs from (48, 1) down to x = 2, and the next line covers (1, 1)
    // to (1, 28).
    p.Line(f.width - i - 1, i, i, i, first);
    p.Line(i, i, i, f.height - i, first);
  }
  for (int i = 1; i <= f.border_width; ++i) {
    // Starts at i + 1, so the bottom left corner of each ring keeps the first colour. The line
    // after it stops one short of row i, so the top right corner keeps it too.
    p.Line(i + 1, f.height - i - 1, f.width - i - 1, f.height - i - 1, second);
    p.Line(f.width - i - 1, f.height - i - 1, f.width - i - 1, i, second);
  }
  const Ink text = Render(font, c.caption, c.fore, c.back);
  // The margins follow the border width even when it is negative or no outline is drawn. A width
  // of 2 puts the caption at (4, 5), a width of -3 at (-1, 0), where its first column is clipped.
  int left = f.border_width + 2, top = f.border_width + 3;
  // Division rounds towards 0, also for a caption wider than the label: (40 - 101) / 2 is -30, not
  // -31.
  if (f.align_hor == 1) left = (f.width - text.w) / 2;
  // Mirrors the left margin. With width 80, border 2 and a text 20 wide, the caption starts at 56
  // and ends at 75, leaving one free column before the bevel at 77 and 78.
  if (f.align_hor == 2) left = f.width - f.border_width - 2 - text.w;
  // The centred caption sits one row below the true middle: height 41 with a text 13 high gives 14
  // + 1 = 15.
  if (f.align_vert == 1) top = (f.height - text.h) / 2 + 1;
  if (f.align_vert == 2) top = f.height - f.border_width - 3 - text.h;
  if (f.shadow) {
    // The shadow's cell lies one pixel up and to the left and is opaque, so it also covers what is
    // below with the background. Recolouring a single rendering gives exact pixels only while the
    // glyphs have solid edges without blended shades.
    for (int y = 0; y < text.h; ++y)
      for (int x = 0; x < text.w; ++x)
        p.Set(left - 1 + x, top - 1 + y,
              text.ink[y * text.w + x] ? f.shadow_col : c.back);
    // The caption proper goes over the shadow with its ink only. Copying its background too would
    // wipe out most of the shadow.
    for (int y = 0; y < text.h; ++y)
      for (int x = 0; x < text.w; ++x)
        if (text.ink[y * text.w + x]) p.Set(left + x, top + y, c.fore);
  } else {
    for (int y = 0; y < text.h; ++y)
      for (int x = 0; x < text.w; ++x) {
        const uint32_t v = text.px[y * text.w + x];
        // Taken apart into a COLORREF because Set turns the bytes round again.
        p.Set(left + x, top + y, RGB(v >> 16, (v >> 8) & 0xFF, v & 0xFF));
      }
  }
  return p;
}

class LabelPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    // MulDiv rounds 8 * 96 / 72 to 11, and the minus sign asks for that as character height rather
    // than cell height: 8 points at 96 dots per inch.
    font_ = CreateFontA(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                        ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  }
  void TearDown() override { DeleteObject(font_); }

  // Makes the case's label, reads its pixels and compares them.
  void Check(const Case& c) {
    // Local to the check, so the label is gone before TearDown deletes the font it uses.
    Fixture host(kModeRun, 200, 80);
    host.SetColours(c.back, c.fore);
    const HostControl label = host.AddLabel(10, 10, c.window_w, c.window_h);
    ASSERT_NE(label, 0u);
    HWND w = host.Window(label);
    HFONT font = font_;
    // Without WM_SETFONT the label is expected to write in the font its window's device context
    // starts with. That handle is borrowed and is not deleted here.
    if (c.default_font) {
      HDC dc = GetDC(w);
      font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
      ReleaseDC(w, dc);
    } else {
      SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    }
    host.SetCaption(label, c.caption.c_str());
    for (auto [p, v] : c.properties)
      ASSERT_EQ(host.SetProperty(label, p, v), 0);
    // Erases as well as paints, so nothing is left from the paints at creation and after each
    // property write, such as an outline at the old width.
    RedrawWindow(w, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ASSERT_TRUE(gui_test::WaitVisible(host.form()));
    const Image seen = gui_test::ReadWindow(w);
    // Saved before the comparison, so a failing case leaves its picture behind.
    gui_test::SavePng(
        seen, gui_test::ArtifactPath(std::string("label_") + c.name + ".png"));
    const Picture want = Expected(c, font);
    // The sizes have to agree first, because the loop uses one pair of coordinates for both
    // pictures.
    ASSERT_EQ(seen.width, want.w);
    ASSERT_EQ(seen.height, want.h);
    // Counts every differing pixel but prints the first five only, so a shifted caption does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x)
        if (seen.At(x, y) != want.px[y * want.w + x] && wrong++ < 5)
          ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is "
                        << std::hex << seen.At(x, y) << ", expected "
                        << want.px[y * want.w + x];
    EXPECT_EQ(wrong, 0) << c.name;
  }

  HFONT font_ = nullptr;
};

// Checks chosen pixels against written-out numbers instead of using Expected, so an error shared
// by the label and that picture would still show.
TEST_F(LabelPaint, ANewLabelIsRaisedWithBlackOutlineAndTwoPixelBevel) {
  Fixture host(kModeRun, 200, 80);
  host.SetColours(RGB(192, 192, 192), kBlack);
  const HostControl label = host.AddLabel(10, 10, 50, 30);
  HWND w = host.Window(label);
  SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
  host.SetCaption(label, "Abc");
  ASSERT_TRUE(gui_test::WaitVisible(host.form()));
  const Image seen = gui_test::ReadWindow(w);
  gui_test::SavePng(seen, gui_test::ArtifactPath("label_new.png"));
  const uint32_t black = 0, white = 0xFFFFFF, grey = 0x808080, face = 0xC0C0C0;
  EXPECT_EQ(seen.At(0, 0), black);
  EXPECT_EQ(seen.At(49, 29), black);
  EXPECT_EQ(seen.At(1, 1), white);
  EXPECT_EQ(seen.At(2, 2), white);
  // A corner of the second ring: the lit line starts here, and the shaded right line of that ring
  // stops one row below.
  EXPECT_EQ(seen.At(47, 2), white);
  EXPECT_EQ(seen.At(2, 27), white);
  EXPECT_EQ(seen.At(48, 28), grey);
  EXPECT_EQ(seen.At(47, 27), grey);
  // One column further right is the first ring's shaded line, which reaches up to row 2.
  EXPECT_EQ(seen.At(48, 2), grey);
  EXPECT_EQ(seen.At(3, 3), face);
  // The caption's cell starts at left 4, top 5: the first ink column and
  // row of "Abc" in this font lie at or after them, nothing before.
  int first_x = 99, first_y = 99;
  // Stays inside the bevel, where black can only be the caption and not the outline.
  for (int y = 3; y < 27; ++y)
    for (int x = 3; x < 47; ++x)
      if (seen.At(x, y) == black) {
        first_x = std::min(first_x, x);
        first_y = std::min(first_y, y);
      }
  const Ink text = Render(font_, "Abc", RGB(0, 0, 0), RGB(192, 192, 192));
  int ink_x = 99, ink_y = 99;
  for (int y = 0; y < text.h; ++y)
    for (int x = 0; x < text.w; ++x)
      if (text.ink[y * text.w + x]) {
        ink_x = std::min(ink_x, x);
        ink_y = std::min(ink_y, y);
      }
  EXPECT_EQ(first_x, 4 + ink_x);
  EXPECT_EQ(first_y, 5 + ink_y);
  int16_t width = 0, height = 0;
  width = host.Data(label).width;
  height = host.Data(label).height;
  EXPECT_EQ(width, 50);
  EXPECT_EQ(height, 30);
}

TEST_F(LabelPaint, EveryCaseMatchesItsPictureExactly) {
  // The same caption is centred in 80 and in 81 columns, so one of the two leaves an odd remainder
  // and tests the rounding. The last case draws 40 by 20 in a window of 70 by 36, where the rest
  // has to stay background.
  const Case cases[] = {
      {"new", 50, 30, {}},
      {"inset", 50, 30, {{kLabelRaised, 0}}},
      {"no_border", 50, 30, {{kLabelBorder, 0}}},
      {"no_bevel", 50, 30, {{kLabelBorderWidth, 0}}},
      {"negative_bevel", 50, 30, {{kLabelBorderWidth, -3}}},
      {"wide_bevel", 60, 34, {{kLabelBorderWidth, 4}, {kLabelRaised, 0}}},
      {"top_left", 80, 40, {{kLabelAlignHor, 0}, {kLabelAlignVert, 0}}},
      {"top_centre", 80, 40, {{kLabelAlignHor, 1}, {kLabelAlignVert, 0}}},
      {"top_right", 80, 40, {{kLabelAlignHor, 2}, {kLabelAlignVert, 0}}},
      {"middle_left", 80, 40, {{kLabelAlignHor, 0}, {kLabelAlignVert, 1}}},
      {"middle_centre", 81, 41, {{kLabelAlignHor, 1}, {kLabelAlignVert, 1}}},
      {"middle_right", 80, 40, {{kLabelAlignHor, 2}, {kLabelAlignVert, 1}}},
      {"bottom_left", 80, 40, {{kLabelAlignHor, 0}, {kLabelAlignVert, 2}}},
      {"bottom_centre", 80, 40, {{kLabelAlignHor, 1}, {kLabelAlignVert, 2}}},
      {"bottom_right", 80, 40, {{kLabelAlignHor, 2}, {kLabelAlignVert, 2}}},
      {"wider_than_label",
       40,
       30,
       {{kLabelAlignHor, 1}},
       "A caption far too wide"},
      {"shadow",
       60,
       30,
       {{kLabelTextShadow, -1}, {kLabelTextShadowCol, RGB(255, 0, 0)}},
       "Shade"},
      {"shadow_black",
       60,
       30,
       {{kLabelTextShadow, 1}},
       "Shade",
       false,
       RGB(192, 192, 192),
       RGB(255, 255, 255)},
      {"parent_colours",
       60,
       30,
       {},
       "Teal",
       false,
       RGB(0, 128, 128),
       RGB(255, 255, 0)},
      {"platform_font",
       70,
       36,
       {{kLabelAlignHor, 1}, {kLabelAlignVert, 1}},
       "Abc",
       true},
      {"drawing_width_only", 70, 36, {{kLabelWidth, 40}, {kLabelHeight, 20}}},
  };
  for (const Case& c : cases) {
    // A failed ASSERT leaves only Check, so the loop goes on with the next case, and the trace
    // tells which one failed.
    SCOPED_TRACE(c.name);
    Check(c);
  }
}

TEST_F(LabelPaint,
       AWideCentredCaptionStartsLeftOfTheWindowAndIsCutOnBothSides) {
  const Ink text =
      Render(font_, "A caption far too wide", kBlack, RGB(192, 192, 192));
  ASSERT_GT(text.w, 40);
  // Stricter than the line above: a text 41 wide would give -1 / 2, which is 0, and would not
  // start left of the window.
  EXPECT_LT((40 - text.w) / 2, 0);
  Check({"wide_cut", 40, 30, {{kLabelAlignHor, 1}}, "A caption far too wide"});
}

}  // namespace
