// The one HUD font (DejaVu Sans Mono), loaded once per process, with its metrics for the
// 256 Windows-1252 bytes: the recorder and the image use exactly these numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

namespace vantor::sim {

inline constexpr const char *kHudFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Pixel size of the font: the surface height over this.
inline constexpr double kHudFontHeightDivisor = 48.0;

struct HudFont {
    FT_Face face = nullptr;                  // never freed: lives as long as the process
    int units_per_em = 0;                    // [design units]
    int ascender = 0;                        // [design units] above the baseline
    std::array<FT_UInt, 256> glyph{};        // glyph index per byte
    std::array<std::int32_t, 256> advance{}; // [design units] per byte
};

// Throws Error naming the font file when it cannot be loaded.
const HudFont &GetHudFont();

// Unicode code point of a Windows-1252 byte (U+FFFD for the five undefined ones).
char32_t Cp1252CodePoint(unsigned char b);

inline double HudPixelsPerUnit(const HudFont &font, int height)
{
    return height / kHudFontHeightDivisor / font.units_per_em;
}

// [design units] advance of a byte string.
inline std::int64_t AdvanceUnits(const HudFont &font, std::string_view bytes)
{
    std::int64_t sum = 0;
    for (unsigned char b : bytes)
        sum += font.advance[b];
    return sum;
}

} // namespace vantor::sim
