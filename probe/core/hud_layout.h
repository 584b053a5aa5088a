// Placement rule and colours shared by the probe's and the kick stage's HUD pages.
#pragma once

#include "Orbitersdk.h"

namespace vantor::hud {

// Colour words: red in bits 0-7, green 8-15, blue 16-23.
inline constexpr DWORD kYellow = 0x66FFFF; // 255, 255, 102
inline constexpr DWORD kGreen = 0x66FF66;  // 102, 255, 102
inline constexpr DWORD kBlue = 0xFF6666;   // 102, 102, 255
inline constexpr DWORD kRed = 0x6666FF;    // 255, 102, 102

struct Placement {
    double s; // [-]  scale from the HUD height
    int dx;   // [px] wide-screen shift right
    int dy;   // [px] wide-screen shift up (negative)

    int LabelX() const { return dx + 10; }
    // Row r of the nominal 768-line page.
    int Row(double r) const { return dy + static_cast<int>(r * s); }
};

inline Placement PlacementFor(const HUDPAINTSPEC &hps)
{
    Placement p{};
    p.s = hps.H * 0.00130208;
    const bool wide = static_cast<double>(hps.H) / hps.W < 0.7284;
    p.dx = wide ? 10 * (16 * hps.W / 1024) : 0;
    p.dy = wide ? static_cast<int>(-88 * p.s) : 0;
    return p;
}

} // namespace vantor::hud
