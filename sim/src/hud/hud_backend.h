// The host's HUD drawing backends: a recorder of Sketchpad calls (what clbkDrawHUD
// draws) and a raster image of a recording. Both measure text with the same font.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "DrawAPI.h"
#include "sim/simulation.h"

namespace vantor::sim {

struct HudFont;

// Records every Text call with the colour and alignment in force; draws nothing.
class RecordingSketchpad : public oapi::Sketchpad {
public:
    RecordingSketchpad(int width, int height); // throws Error when the HUD font is missing
    DWORD SetTextColor(DWORD col) override;
    void SetTextAlign(TAlign_horizontal, TAlign_vertical) override;
    DWORD GetTextWidth(const char *str, int len = 0) override;
    bool Text(int x, int y, const char *str, int len) override;
    const std::vector<TextCall> &Calls() const;

private:
    const HudFont *font_;
    double px_per_unit_; // [px] per font design unit at this surface's height
    DWORD colour_ = 0;
    int align_ = LEFT;
    std::vector<TextCall> calls_;
};

// Draws the recording on black, W x H, with Cairo and writes it as PNG; throws Error on failure.
void RenderHudPng(const HudRecording &rec, const std::filesystem::path &file);
std::string Cp1252ToUtf8(std::string_view bytes);

} // namespace vantor::sim
