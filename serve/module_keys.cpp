/*
 * Holds the key help as constant tables and hands it out in three ways: whole, by vessel class, or
 * as Markdown text. The two probe designs each put their own rows ahead of a shared set, joined at
 * compile time, so a change to a shared row shows in both. The class table only points at the row
 * arrays, which live as long as the program, so spans and pointers given to callers stay valid.
 */
#include "serve/module_keys.h"

#include <algorithm>
#include <array>

namespace vantor::serve {

namespace {

// The result's length is the sum of the two, and the rows of a come first: the probe's 3 own rows
// and the 7 core rows make 10.
template <std::size_t N, std::size_t M>
constexpr std::array<KeyRow, N + M> Join(const std::array<KeyRow, N> &a, const std::array<KeyRow, M> &b)
{
    std::array<KeyRow, N + M> out{};
    std::copy(a.begin(), a.end(), out.begin());
    std::copy(b.begin(), b.end(), out.begin() + N);
    return out;
}

// The probe core's keys, the same in both designs (probe/core/keys.cpp).
constexpr std::array kCoreKeys{
    KeyRow{"`B`", "Sun pointing on (kill-rotation off) or off"},
    KeyRow{"`SHIFT+NUMPAD5`",
           "kill-rotation on (Sun pointing off) or off; it damps all rates at 2°/s² and ends by itself"},
    KeyRow{"`SHIFT+NUMPAD2` / `SHIFT+NUMPAD8` held",
           "reaction wheels: rate about x up / down by 2°/s², within ±10°/s"},
    KeyRow{"`SHIFT+NUMPAD1` / `SHIFT+NUMPAD3` held", "the same about y"},
    KeyRow{"`SHIFT+NUMPAD6` / `SHIFT+NUMPAD4` held", "the same about z"},
    KeyRow{"`SHIFT` + any other key", "nothing (left to the host)"},
    KeyRow{"`CTRL` + any key",
           "nothing (left to the host); `SHIFT+CTRL+NUMPAD5` still toggles kill-rotation"},
};

constexpr std::string_view kCoreNote =
    "After the overheat failure the probe takes no keys; key releases do nothing. The wheels do "
    "nothing while kill-rotation runs, and Sun pointing commands the rates again every frame.";

constexpr auto kProbe = Join(
    std::array{
        KeyRow{"`G`",
               "solar wings: stowed → deploy; deploying → retract from where they are; deployed → turn "
               "the wings back to their stowed angle, then retract; retracting → deploy again; turning "
               "back → resume tracking the Sun"},
        KeyRow{"`K`", "deploy the magnetometer boom and the electric-field antennas, each where stowed"},
        KeyRow{"`V`", "open the instrument cover"},
    },
    kCoreKeys);

constexpr auto kEarly = Join(
    std::array{
        KeyRow{"`G`",
               "deploy the high-gain antenna (it then follows the Sun's apparent size; no key stows it)"},
        KeyRow{
            "`K`",
            "deploy the magnetometer boom, the FPI arm and the electric-field antennas, each where stowed"},
        KeyRow{"`V`", "periscope: at rest → raise (it stands 10 s, then lowers itself); raising, raised or "
                      "lowering → lower"},
    },
    kCoreKeys);

// Stands alone, without the core rows; its last row is a typed command rather than a key.
constexpr std::array kStage{
    KeyRow{"`J`",
           "release the probe as a new vessel `VantorCraft` (0.3 m/s ahead of the stage); a second `J` does "
           "nothing"},
    KeyRow{"`SHIFT+J`, `CTRL+J`, any other key", "nothing (left to the host)"},
    KeyRow{
        "`thrust MAIN LEVEL` (command)",
        "any level above 0 lights the motor, which then burns at full thrust until its propellant is gone"},
};

// The order here is the order of the Markdown sections. The class string is what KeysOf compares,
// exactly and with case.
constexpr std::array kClasses{
    ClassKeys{"VantorCraft/vantor_craft", "The probe", kProbe, kCoreNote},
    ClassKeys{"VantorEarly/vantor_early", "The early design", kEarly, kCoreNote},
    ClassKeys{"VantorCraft/vantor_stage", "The kick stage", kStage, ""},
};

// A paragraph in lines of at most 95 characters, as the README's own.
std::string Wrapped(std::string_view text)
{
    // Words are split at single spaces and never broken, so a word longer than the limit gets a
    // line to itself. The last line has no newline; the caller adds it.
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The 1 is the space before the word: a line of 90 takes a word of 4 (95 in all), while a
        // word of 5 starts the next line.
        if (!line.empty() && line.size() + 1 + word.size() > 95) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
        at = end + 1;
    }
    return out + line;
}

} // namespace

std::span<const ClassKeys> ModuleKeys()
{
    return kClasses;
}

const ClassKeys *KeysOf(std::string_view vessel_class)
{
    const auto it = std::find_if(kClasses.begin(), kClasses.end(),
                                 [&](const ClassKeys &c) { return c.vessel_class == vessel_class; });
    return it == kClasses.end() ? nullptr : &*it;
}

std::string KeysMarkdown()
{
    std::string md;
    for (const ClassKeys &c : kClasses) {
        if (!md.empty()) md += '\n';
        md += std::string(c.title) + ", `" + std::string(c.vessel_class) +
              "`:\n\n| Keys | Effect |\n|---|---|\n";
        for (const KeyRow &r : c.rows)
            md += "| " + std::string(r.keys) + " | " + std::string(r.effect) + " |\n";
        // The blank line ends the Markdown table, so the note is not read as another row. The kick
        // stage's note is empty and adds nothing.
        if (!c.note.empty()) md += "\n" + Wrapped(c.note) + "\n";
    }
    return md;
}

} // namespace vantor::serve
