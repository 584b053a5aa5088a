// The Sketchpad base (draws nothing), the call recorder and the text listing.
#include <cstdio>
#include <cstring>

#include "sim/src/hud/hud_backend.h"
#include "sim/src/hud/hud_font.h"

namespace oapi {

Sketchpad::~Sketchpad() = default;
DWORD Sketchpad::SetTextColor(DWORD)
{
    return 0;
}
void Sketchpad::SetTextAlign(TAlign_horizontal, TAlign_vertical) {}
DWORD Sketchpad::GetTextWidth(const char *, int)
{
    return 0;
}
bool Sketchpad::Text(int, int, const char *, int)
{
    return false;
}

} // namespace oapi

namespace vantor::sim {
namespace {

// Three bytes are enough, as Cp1252CodePoint returns nothing above U+FFFD. U+20AC, for example,
// becomes E2 82 AC.
void AppendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

const char *AlignName(int align)
{
    return align == 1 ? "center" : align == 2 ? "right" : "left";
}

} // namespace

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // Only a first estimate: a byte can grow to three, and the string then reallocates.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char b : bytes)
        AppendUtf8(out, Cp1252CodePoint(b));
    return out;
}

// font_ must stay declared before px_per_unit_, whose initialiser reads it. Only the height sets
// the scale.
RecordingSketchpad::RecordingSketchpad(int width, int height)
    : font_(&GetHudFont()), px_per_unit_(HudPixelsPerUnit(*font_, height))
{
    (void)width;
    calls_.reserve(64);
}

// The colour stays in force for later Text calls; the returned one lets a caller restore what was
// set before.
DWORD RecordingSketchpad::SetTextColor(DWORD col)
{
    DWORD previous = colour_;
    colour_ = col;
    return previous;
}

void RecordingSketchpad::SetTextAlign(TAlign_horizontal tah, TAlign_vertical)
{
    // A value outside the enumeration is taken as left, as the listing shows it.
    align_ = (tah == CENTER || tah == RIGHT) ? tah : LEFT;
}

DWORD RecordingSketchpad::GetTextWidth(const char *str, int len)
{
    if (str == nullptr || len < 0) return 0;
    // Zero means up to the terminating NUL here, whereas Text records nothing for a length of
    // zero. With a positive length the string needs no terminator.
    std::size_t n = len == 0 ? std::strlen(str) : static_cast<std::size_t>(len);
    // [px] width = advance in design units x pixels per unit, rounded to the nearest pixel
    double px = static_cast<double>(AdvanceUnits(*font_, {str, n})) * px_per_unit_;
    // Adding a half before the cast rounds to nearest: 7.5 becomes 8 and 7.4 becomes 7.
    return static_cast<DWORD>(px + 0.5);
}

bool RecordingSketchpad::Text(int x, int y, const char *str, int len)
{
    if (str == nullptr || len <= 0) return false;
    TextCall &call = calls_.emplace_back();
    call.x = x;
    call.y = y;
    call.colour = colour_;
    call.align = align_;
    // The bytes are copied, so the caller may reuse its buffer at once. They stay in Windows-1252,
    // which the width tables are indexed by.
    call.text.assign(str, static_cast<std::size_t>(len));
    return true;
}

const std::vector<TextCall> &RecordingSketchpad::Calls() const
{
    return calls_;
}

std::string TextCall::Utf8() const
{
    return Cp1252ToUtf8(text);
}

std::string HudRecording::Listing() const
{
    std::string out;
    for (const TextCall &c : calls) {
        char head[96];
        // At most 42 characters: two integers of 11, a colour of 10, "center" and four tabs, well
        // inside the buffer.
        std::snprintf(head, sizeof head, "%d\t%d\t0x%06X\t%s\t", c.x, c.y, static_cast<unsigned>(c.colour),
                      AlignName(c.align));
        out += head;
        // Control bytes would break the one-line-per-call layout; they show as U+FFFD.
        std::string text = Cp1252ToUtf8(c.text);
        for (unsigned char ch : text) {
            // Testing single bytes is sound in UTF-8: each byte of a multi-byte character is 0x80
            // or above, so none is mistaken for a control byte.
            if (ch < 0x20 || ch == 0x7F)
                out += "\xEF\xBF\xBD";
            else
                out += static_cast<char>(ch);
        }
        out += '\n';
    }
    return out;
}

} // namespace vantor::sim
