// Raster image of a HUD recording: Cairo on black, glyphs placed with the recorder's metrics.
#include <cairo-ft.h>
#include <cairo.h>

#include <fstream>
#include <memory>

#include "sim/src/hud/hud_backend.h"
#include "sim/src/hud/hud_font.h"

namespace vantor::sim {
namespace {

// RGB24 takes four bytes a pixel, so the largest square image needs 16384 x 16384 x 4 bytes, 1
// GiB.
constexpr int kMaxImageSide = 16384; // [px]

struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};

// The face is made from the font of the first call and returned ever after, whatever is passed;
// that holds because GetHudFont hands out a single font.
cairo_font_face_t *CairoFace(const HudFont &font)
{
    // Shares the process's FT_Face; Cairo locks it while it renders.
    static cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(font.face, FT_LOAD_NO_HINTING);
    return face;
}

// Cairo calls this once per chunk of the encoded stream, in order; closure must point to the
// std::string that collects them.
cairo_status_t AppendPng(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// The image is drawn and encoded in memory before the file is opened, since opening truncates it:
// a failure in drawing or encoding leaves an existing file as it was.
void RenderHudPng(const HudRecording &rec, const std::filesystem::path &file)
{
    const std::string where = file.string();
    if (rec.width < 1 || rec.height < 1 || rec.width > kMaxImageSide || rec.height > kMaxImageSide)
        throw Error(where + ": HUD image size must be 1 to " + std::to_string(kMaxImageSide) +
                    " pixels a side, got \"" + std::to_string(rec.width) + "x" + std::to_string(rec.height) +
                    "\"");
    const HudFont &font = GetHudFont();

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, rec.width, rec.height));
    // Cairo reports a failed creation through the surface's status, not a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Error(where + ": cannot make the HUD image surface");
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));

    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());

    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Rounded metrics would pull glyphs away from the linear advances that GetTextWidth measures
    // with.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr.get(), options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(cr.get(), CairoFace(font));
    cairo_set_font_size(cr.get(), rec.height / kHudFontHeightDivisor);

    const double scale = HudPixelsPerUnit(font, rec.height); // [px per design unit]
    // Cairo places glyphs by their baseline, while a call's y is the top of the text, so the
    // ascent is added to y below.
    const double ascent = font.ascender * scale;             // [px]
    std::vector<cairo_glyph_t> glyphs;
    for (const TextCall &call : rec.calls) {
        const double width = static_cast<double>(AdvanceUnits(font, call.text)) * scale; // [px]
        // x is the anchor, and the pen starts at the left edge of the text: with x = 100 and a
        // width of 60, right alignment starts at 40 and centred at 70.
        double pen = call.x;
        if (call.align == oapi::Sketchpad::RIGHT) pen -= width;
        if (call.align == oapi::Sketchpad::CENTER) pen -= width / 2;
        glyphs.clear();
        // The advance is summed in whole design units and scaled anew for each glyph, so rounding
        // errors do not build up along a long line.
        std::int64_t units = 0;
        for (unsigned char b : call.text) {
            glyphs.push_back({font.glyph[b], pen + static_cast<double>(units) * scale, call.y + ascent});
            units += font.advance[b];
        }
        // Red is the lowest byte of the colour: 0x0000FF draws red and 0xFF0000 blue.
        cairo_set_source_rgb(cr.get(), (call.colour & 0xFF) / 255.0, ((call.colour >> 8) & 0xFF) / 255.0,
                             ((call.colour >> 16) & 0xFF) / 255.0);
        cairo_show_glyphs(cr.get(), glyphs.data(), static_cast<int>(glyphs.size()));
    }
    // A Cairo context keeps its first error and ignores drawing after it, so one check here covers
    // every call above.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw Error(where + ": cannot draw the HUD image: " + cairo_status_to_string(cairo_status(cr.get())));
    cairo_surface_flush(surface.get());

    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), AppendPng, &png) != CAIRO_STATUS_SUCCESS)
        throw Error(where + ": cannot encode the HUD image as PNG");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffer, so the test that follows also catches a write that fails only at
    // the end, such as on a full disk.
    out.close();
    if (!out) throw Error(where + ": cannot write the HUD image");
}

} // namespace vantor::sim
