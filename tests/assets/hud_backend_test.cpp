/*
 * Tests HUD text in two stages: a RecordingSketchpad collects Text calls, then RenderHudPng turns
 * a HudRecording of those calls into an image. The recorder's listing and widths are compared with
 * fixed text and with AdvancePx. The PNG is read back through Image, to check that the ink lies
 * where the recorder's width puts it. Colour and alignment are state of the pad, so they must be
 * set before the Text call they apply to.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sim/src/hud/hud_backend.h"
#include "tests/common/vantor_test_util.h"

namespace vantor::sim {
namespace {

// DejaVu Sans Mono: every glyph advances 1233 of its 2048 design units.
double AdvancePx(int chars, int height)
{
    // The font size is height / 48: 768 gives 16 px, and 26 characters advance 26 * 1233 / 2048 *
    // 16 = 250.45 px. The product is a double from its first factor on, so height 1080 means 22.5
    // px, not 22.
    return chars * 1233.0 / 2048.0 * height / 48.0;
}

std::filesystem::path TempFile(const std::string &name)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    return std::filesystem::temp_directory_path() /
           ("vantor_assets_" + std::to_string(::getpid()) + "_" + name);
}

TEST(HudBackend, RecorderListsCallsWithColourAlignmentAndUtf8Text)
{
    RecordingSketchpad pad(1024, 768);
    EXPECT_EQ(pad.SetTextColor(0x66FFFF), 0u);
    EXPECT_TRUE(pad.Text(10, 151, "Solar Flux 1361 W/m\xB2", 20));
    EXPECT_EQ(pad.SetTextColor(0x6666FF), 0x66FFFFu);
    pad.SetTextAlign(oapi::Sketchpad::RIGHT, oapi::Sketchpad::TOP);
    EXPECT_TRUE(pad.Text(298, 279, "+500 W and more", 6)); // exactly len bytes
    pad.SetTextAlign(oapi::Sketchpad::CENTER, oapi::Sketchpad::TOP);
    const char bytes[] = {'\x80', '\x81', '\x8D', '\x8F', '\x90', '\x9D',
                          '\x9F', '\x96', '\xB0', '\xE9', '\xFF'};
    // Bytes 81, 8D, 8F, 90 and 9D have no character in code page 1252 and are listed as U+FFFD;
    // 80, 9F and 96 map to code points above U+00FF.
    EXPECT_TRUE(pad.Text(-5, 0, bytes, sizeof bytes));
    pad.SetTextAlign(oapi::Sketchpad::LEFT, oapi::Sketchpad::TOP);
    // The explicit length carries the text past its NUL, so six bytes are recorded. The listing
    // shows the control bytes as U+FFFD, which leaves tab and newline free to separate fields and
    // calls.
    const char with_controls[] = {'a', '\t', 'b', '\n', '\0', 'c'};
    EXPECT_TRUE(pad.Text(1, 2, with_controls, sizeof with_controls));
    // A length of zero or less is refused and records no call, hence four calls below, not six.
    EXPECT_FALSE(pad.Text(1, 2, "never", 0));
    EXPECT_FALSE(pad.Text(1, 2, "never", -3));

    HudRecording rec;
    rec.calls = pad.Calls();
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[1].text, "+500 W");
    EXPECT_EQ(rec.calls[3].text.size(), 6u);
    EXPECT_EQ(rec.Listing(),
              "10\t151\t0x66FFFF\tleft\tSolar Flux 1361 W/m\u00B2\n"
              "298\t279\t0x6666FF\tright\t+500 W\n"
              "-5\t0\t0x6666FF\tcenter\t\u20AC\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u0178\u2013\u00B0\u00E9\u00FF\n"
              "1\t2\t0x6666FF\tleft\ta\uFFFDb\uFFFD\uFFFDc\n");
    // The literal is split because a hex escape takes in the hex digits that follow it, so the C
    // would become part of \xB0.
    EXPECT_EQ(Cp1252ToUtf8("\x95\x99 5\xB0"
                           "C"),
              "\u2022\u2122 5\u00B0C");
}

TEST(HudBackend, RecorderTextWidthIsTheAdvanceRoundedToThePixel)
{
    // A length of 0 measures up to the NUL, while a positive one counts its bytes, NUL included:
    // "abc\0def" with 7 is seven advances. At height 480 twelve characters come to 72.25 px, so 72
    // is expected.
    const struct {
        int height;
        const char *text;
        int len;
        int chars; // that count
    } cases[] = {{768, "abcdefghijklmnopqrstuvwxyz", 26, 26},
                 {768, "a", 1, 1},
                 {768, "abc", 0, 3},
                 {768, "abc\0def", 7, 7},
                 {1080, "abcdefghijklmnopqrstuvwxyz", 26, 26},
                 {1080, "W/m\xB2", 4, 4},
                 {480,
                  "+12.000 \xB0"
                  "C/s",
                  0, 12}};
    for (const auto &c : cases) {
        RecordingSketchpad pad(1000, c.height);
        EXPECT_EQ(pad.GetTextWidth(c.text, c.len),
                  static_cast<DWORD>(std::lround(AdvancePx(c.chars, c.height))))
            << c.height << " " << c.text;
    }
    RecordingSketchpad pad(1024, 768);
    EXPECT_EQ(pad.GetTextWidth("abc", -1), 0u);
    EXPECT_EQ(pad.GetTextWidth(nullptr, 3), 0u);
    // Base surface draws nothing.
    oapi::Sketchpad base;
    EXPECT_EQ(base.SetTextColor(0xFFFFFF), 0u);
    EXPECT_EQ(base.GetTextWidth("abc", 3), 0u);
    EXPECT_FALSE(base.Text(0, 0, "abc", 3));
}

// Owns the cairo surface of a PNG read back from disk. Neither At nor Ink checks bounds, so a
// caller has to compare width and height first.
struct Image {
    int width = 0, height = 0;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr,
                                                                               cairo_surface_destroy};
    explicit Image(const std::filesystem::path &f)
        : surface(cairo_image_surface_create_from_png(f.c_str()), cairo_surface_destroy)
    {
        width = cairo_image_surface_get_width(surface.get());
        height = cairo_image_surface_get_height(surface.get());
    }
    std::uint32_t At(int x, int y) const
    {
        const unsigned char *row =
            cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        // The four bytes are read as one native-endian word, as cairo stores its 32-bit pixels;
        // the mask then drops the top byte.
        std::uint32_t px;
        std::memcpy(&px, row + 4 * x, 4);
        return px & 0xFFFFFF; // 0xRRGGBB
    }
    // Ink extent in a band of rows: {first column, last column, first row, last row}, -1 if none.
    std::array<int, 4> Ink(int y0, int y1) const
    {
        std::array<int, 4> e{-1, -1, -1, -1};
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != 0) {
                    // Rows are visited top down, so the first inked row is kept and the last one
                    // overwrites. Columns start again on each row and need a minimum and a
                    // maximum.
                    if (e[0] < 0 || x < e[0]) e[0] = x;
                    e[1] = std::max(e[1], x);
                    if (e[2] < 0) e[2] = y;
                    e[3] = y;
                }
        return e;
    }
};

TEST(HudBackend, PngHasTheSizeIsDeterministicAndPlacesTextByTheRecorderMetrics)
{
    const int W = 640, H = 480; // font 10 px
    RecordingSketchpad pad(W, H);
    const char *text = "HHHHHHHH";
    const int w = static_cast<int>(pad.GetTextWidth(text, 8));
    pad.SetTextColor(0x0000FF); // red
    pad.Text(100, 40, text, 8);
    pad.SetTextAlign(oapi::Sketchpad::RIGHT, oapi::Sketchpad::TOP);
    // At 10 px eight characters advance 48.16 px, so w is 48 and this text, ending at 148, should
    // cover the same columns as the one starting at 100.
    pad.Text(100 + w, 100, text, 8);
    pad.SetTextAlign(oapi::Sketchpad::CENTER, oapi::Sketchpad::TOP);
    pad.SetTextColor(0xFF6666); // blue
    pad.Text(300, 160, text, 8);
    HudRecording rec{W, H, true, pad.Calls()};

    const auto a = TempFile("a.png"), b = TempFile("b.png");
    RenderHudPng(rec, a);
    RenderHudPng(rec, b);
    const std::string bytes = vantor_test::ReadFile(a);
    EXPECT_EQ(bytes, vantor_test::ReadFile(b));
    EXPECT_EQ(vantor_test::PngSize(a), std::make_pair(static_cast<unsigned>(W), static_cast<unsigned>(H)));

    Image img(a);
    ASSERT_EQ(img.width, W);
    ASSERT_EQ(img.height, H);
    EXPECT_EQ(img.At(0, 0), 0u); // black background
    EXPECT_EQ(img.At(W - 1, H - 1), 0u);

    const auto left = img.Ink(30, 70), right = img.Ink(90, 130), centre = img.Ink(150, 190);
    ASSERT_GE(left[0], 0);
    ASSERT_GE(right[0], 0);
    ASSERT_GE(centre[0], 0);
    // Left: ink starts at x; right-aligned at x + width: the same span; right edge at x.
    EXPECT_NEAR(left[0], 100, 2);
    EXPECT_LE(right[1], 100 + w);
    EXPECT_NEAR(right[1], 100 + w - 1, 2);
    EXPECT_NEAR(right[0], left[0], 1);
    EXPECT_NEAR(right[1], left[1], 1);
    // Centred: the span is halved about x.
    EXPECT_NEAR((centre[0] + centre[1] + 1) / 2.0, 300, 1.5);
    // Top alignment: capitals start just below y (ascent minus cap height) and end above y + size.
    EXPECT_GE(left[2], 40);
    EXPECT_LE(left[2], 43);
    EXPECT_LT(left[3], 40 + H / 48);
    // Colour words: red bits 0-7, blue bits 16-23; antialiased edges scale all channels alike.
    auto brightest = [&](const std::array<int, 4> &e) {
        std::uint32_t best = 0;
        for (int x = e[0]; x <= e[1]; ++x)
            for (int y = e[2]; y <= e[3]; ++y)
                if ((img.At(x, y) & 0xFF) + (img.At(x, y) >> 16) > (best & 0xFF) + (best >> 16))
                    best = img.At(x, y);
        return best;
    };
    const std::uint32_t red = brightest(left), blue = brightest(centre); // 0xRRGGBB
    EXPECT_GT(red >> 16, 0xC0u);
    EXPECT_EQ(red & 0xFFFF, 0u);
    EXPECT_GT(blue & 0xFF, 0xC0u);
    // The colour word 0xFF6666 has 0x66 in red and green against 0xFF in blue: 102 / 255 = 0.4, a
    // ratio that blending with black preserves.
    EXPECT_NEAR(double(blue >> 16) / (blue & 0xFF), 0.4, 0.02);
    EXPECT_EQ(blue >> 16, (blue >> 8) & 0xFF);

    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST(HudBackend, BadImageSizeOrPathIsAnError)
{
    HudRecording rec{0, 480, false, {}};
    EXPECT_THROW(RenderHudPng(rec, TempFile("none.png")), Error);
    rec.width = 64;
    try {
        RenderHudPng(rec, "/nonexistent/dir/hud.png");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/hud.png"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace vantor::sim
