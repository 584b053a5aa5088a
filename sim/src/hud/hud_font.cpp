/*
 * Turns a font file into lookup tables through FreeType. LoadHudFont maps each byte value to a
 * code point with Cp1252CodePoint, then stores that character's glyph index and unscaled advance.
 * GetHudFont keeps the result in a static, so measuring and drawing share one table and never go
 * back to the file.
 */
#include "sim/src/hud/hud_font.h"

#include <string>

#include "sim/simulation.h"

namespace vantor::sim {
namespace {

// Code points of 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

const HudFont *LoadHudFont()
{
    const std::string path = kHudFontPath;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw Error("HUD font: cannot start FreeType");
    auto *font = new HudFont;
    if (FT_New_Face(lib, path.c_str(), 0, &font->face) != 0) {
        delete font;
        FT_Done_FreeType(lib);
        throw Error(path + ": cannot load the HUD font (DejaVu Sans Mono, Debian package fonts-dejavu-core)");
    }
    font->units_per_em = font->face->units_per_EM;
    font->ascender = font->face->ascender;
    // Units per em is the divisor in HudPixelsPerUnit, so a zero must not get past here.
    if (font->units_per_em <= 0) throw Error(path + ": HUD font has no scalable outlines");
    for (int b = 0; b < 256; ++b) {
        font->glyph[b] = FT_Get_Char_Index(font->face, Cp1252CodePoint(static_cast<unsigned char>(b)));
        FT_Fixed adv = 0;
        // FT_LOAD_NO_SCALE gives the advance in design units, so the face needs no pixel size set
        // first.
        FT_Get_Advance(font->face, font->glyph[b], FT_LOAD_NO_SCALE, &adv);
        font->advance[b] = static_cast<std::int32_t>(adv);
    }
    return font;
}

} // namespace

char32_t Cp1252CodePoint(unsigned char b)
{
    // Byte 0x80 takes entry 0, U+20AC; 0xE9 lies outside the table and is its own code point.
    return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
}

const HudFont &GetHudFont()
{
    // Loaded on first use; a failure is thrown again on the next try.
    static const HudFont *font = LoadHudFont();
    return *font;
}

} // namespace vantor::sim
