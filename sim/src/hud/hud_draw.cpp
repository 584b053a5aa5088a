// The focus vessel's HUD page: clbkDrawHUD into the call recorder, and a recording drawn
// into a PNG image.
#include <algorithm>
#include <filesystem>
#include <string>

#include "sim/src/hud/hud_backend.h"
#include "sim/src/hud/hud_font.h"
#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

HudRecording Simulation::DrawHud(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw Error("HUD size must be positive, got " + std::to_string(width) + "x" + std::to_string(height));
    HudRecording rec;
    rec.width = width;
    rec.height = height;
    const HudFont &font = GetHudFont();
    rec.font_px = height / kHudFontHeightDivisor;
    rec.ascent_px = font.ascender * HudPixelsPerUnit(font, height);
    VesselRec *v = impl_->focus;
    if (v == nullptr || v->iface->Version() < 2) return rec;
    RecordingSketchpad skp(width, height);
    // A 40 degree field of view across the height.
    HUDPAINTSPEC hps{width, height, width / 2, height / 2, height / 40.0, std::max(1, height / 50)};
    rec.drawn = static_cast<VESSEL3 *>(v->iface)->clbkDrawHUD(1, &hps, &skp);
    rec.calls = skp.Calls();
    return rec;
}

void Simulation::DrawHudPng(const std::filesystem::path &file, int width, int height)
{
    RenderHudPng(DrawHud(width, height), file);
}

} // namespace vantor::sim
