/*
 * Draws a vessel's HUD page with two lines of caption in a band underneath and writes the result
 * as one PNG. The page goes through a temporary file, because the simulation draws to a path, and
 * is then painted onto a taller image. The finished PNG is collected in memory and reaches its
 * destination in a single atomic write, so a failure on the way leaves no half-written image
 * there.
 */
#include "mission/caption.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "cli/files.h"
#include "cli/text.h"

namespace vantor::mission {

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The caption's font, the HUD's own, loaded from its file once for the process (no font
// configuration is consulted, so every machine draws the same pixels).
constexpr const char *kCaptionFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

cairo_font_face_t *CaptionFace()
{
    // Initialised on first use; if the loading throws, the static stays unset and the next call
    // tries again.
    static cairo_font_face_t *face = [] {
        FT_Library lib = nullptr;
        FT_Face ft = nullptr;
        if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kCaptionFont, 0, &ft) != 0)
            throw cli::Failure(
                std::string(kCaptionFont) +
                ": cannot load the caption font (DejaVu Sans Mono, Debian package fonts-dejavu-core)");
        // The cairo face keeps using the FreeType face, so neither that nor the library is
        // released while the process runs.
        return cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    }();
    return face;
}

cairo_status_t AppendPng(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void WriteCaptionedHud(sim::Simulation &sim, const std::filesystem::path &file, int width, int height,
                       int band_height, const HudCaption &caption)
{
    const std::string where = cli::Quote(file.string());
    Surface page;
    {
        // The page exactly as --hud draws it, read back for the composition.
        cli::TempFile tmp(file);
        sim.DrawHudPng(tmp.Path(), width, height);
        page.reset(cairo_image_surface_create_from_png(tmp.Path().c_str()));
    }
    // Cairo reports a failed load through the surface's status, not by a null pointer.
    if (cairo_surface_status(page.get()) != CAIRO_STATUS_SUCCESS)
        throw cli::Failure("cannot read back the HUD page for " + where);

    Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height + band_height));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw cli::Failure("cannot make the HUD image " + where);
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(image.get()));
    cairo_set_source_surface(cr.get(), page.get(), 0, 0);
    cairo_paint(cr.get());
    // A grey band, set apart from the page's black.
    cairo_set_source_rgb(cr.get(), 0.18, 0.18, 0.20);
    cairo_rectangle(cr.get(), 0, height, width, band_height);
    cairo_fill(cr.get());
    cairo_set_font_face(cr.get(), CaptionFace());
    const double size = band_height * 0.34; // [px] two lines in the band
    cairo_set_font_size(cr.get(), size);
    cairo_set_source_rgb(cr.get(), 0.92, 0.92, 0.92);
    for (int i = 0; i < 2; ++i) {
        // Baselines lie at 0.40 and 0.82 of the band: for a band of 50 px the text is 17 px high
        // and the lines sit 20 and 41 px below the page.
        cairo_move_to(cr.get(), size * 0.5, height + band_height * (0.40 + 0.42 * i));
        cairo_show_text(cr.get(), caption.lines[i].c_str());
    }
    // An error sticks to the context and turns later calls into no-ops, so one check here covers
    // all the drawing above.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw cli::Failure("cannot draw the HUD image " + where);
    cairo_surface_flush(image.get());
    std::string png;
    if (cairo_surface_write_to_png_stream(image.get(), AppendPng, &png) != CAIRO_STATUS_SUCCESS)
        throw cli::Failure("cannot encode the HUD image " + where);
    cli::WriteFileAtomically(file, png);
}

} // namespace vantor::mission
