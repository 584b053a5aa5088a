/*
 * Turns command text into Command values ordered by time. ParseScript cuts a script into lines and
 * hands each one that holds words to ParseCommand, which branches on the verb and goes through
 * ParseKeys and KeyCode where the command names keys. Schedule then merges the script's commands
 * with the --do ones. Bad input throws sim::Error with its origin in front, so a caller gets a
 * complete result or none. The only shared state is two constant name tables; KeyNames reads the
 * key table backwards to print codes.
 */
#include "run/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

#include "cli/text.h"
#include "sim/error.h"

namespace vantor::run {

using cli::Lower;
using cli::Number;
using cli::Quote;
using cli::Upper;
using cli::Words;

using sim::Error;

namespace {

struct KeyName {
    std::string_view name;
    DWORD code;
};

// Names must be in upper case, because KeyCode raises the input to upper case before comparing.
// KeyNames searches the same table by code and takes the first match, so a second name for a code
// would be accepted as input but not printed. The error text in ParseKeys lists these names by
// hand and has to follow any change here.
constexpr std::array kKeyNames{
    KeyName{"A", OAPI_KEY_A},
    KeyName{"B", OAPI_KEY_B},
    KeyName{"C", OAPI_KEY_C},
    KeyName{"D", OAPI_KEY_D},
    KeyName{"E", OAPI_KEY_E},
    KeyName{"F", OAPI_KEY_F},
    KeyName{"G", OAPI_KEY_G},
    KeyName{"H", OAPI_KEY_H},
    KeyName{"I", OAPI_KEY_I},
    KeyName{"J", OAPI_KEY_J},
    KeyName{"K", OAPI_KEY_K},
    KeyName{"L", OAPI_KEY_L},
    KeyName{"M", OAPI_KEY_M},
    KeyName{"N", OAPI_KEY_N},
    KeyName{"O", OAPI_KEY_O},
    KeyName{"P", OAPI_KEY_P},
    KeyName{"Q", OAPI_KEY_Q},
    KeyName{"R", OAPI_KEY_R},
    KeyName{"S", OAPI_KEY_S},
    KeyName{"T", OAPI_KEY_T},
    KeyName{"U", OAPI_KEY_U},
    KeyName{"V", OAPI_KEY_V},
    KeyName{"W", OAPI_KEY_W},
    KeyName{"X", OAPI_KEY_X},
    KeyName{"Y", OAPI_KEY_Y},
    KeyName{"Z", OAPI_KEY_Z},
    KeyName{"0", OAPI_KEY_0},
    KeyName{"1", OAPI_KEY_1},
    KeyName{"2", OAPI_KEY_2},
    KeyName{"3", OAPI_KEY_3},
    KeyName{"4", OAPI_KEY_4},
    KeyName{"5", OAPI_KEY_5},
    KeyName{"6", OAPI_KEY_6},
    KeyName{"7", OAPI_KEY_7},
    KeyName{"8", OAPI_KEY_8},
    KeyName{"9", OAPI_KEY_9},
    KeyName{"NUMPAD0", OAPI_KEY_NUMPAD0},
    KeyName{"NUMPAD1", OAPI_KEY_NUMPAD1},
    KeyName{"NUMPAD2", OAPI_KEY_NUMPAD2},
    KeyName{"NUMPAD3", OAPI_KEY_NUMPAD3},
    KeyName{"NUMPAD4", OAPI_KEY_NUMPAD4},
    KeyName{"NUMPAD5", OAPI_KEY_NUMPAD5},
    KeyName{"NUMPAD6", OAPI_KEY_NUMPAD6},
    KeyName{"NUMPAD7", OAPI_KEY_NUMPAD7},
    KeyName{"NUMPAD8", OAPI_KEY_NUMPAD8},
    KeyName{"NUMPAD9", OAPI_KEY_NUMPAD9},
    KeyName{"SHIFT", OAPI_KEY_LSHIFT},
    KeyName{"RSHIFT", OAPI_KEY_RSHIFT},
    KeyName{"CTRL", OAPI_KEY_LCONTROL},
    KeyName{"RCTRL", OAPI_KEY_RCONTROL},
};

struct GroupName {
    std::string_view name;
    THGROUP_TYPE group;
};

// Matched against upper-cased input by the thrust command, whose error message repeats this list
// by hand.
constexpr std::array kGroupNames{
    GroupName{"MAIN", THGROUP_MAIN},
    GroupName{"RETRO", THGROUP_RETRO},
    GroupName{"HOVER", THGROUP_HOVER},
    GroupName{"PITCHUP", THGROUP_ATT_PITCHUP},
    GroupName{"PITCHDOWN", THGROUP_ATT_PITCHDOWN},
    GroupName{"YAWLEFT", THGROUP_ATT_YAWLEFT},
    GroupName{"YAWRIGHT", THGROUP_ATT_YAWRIGHT},
    GroupName{"BANKLEFT", THGROUP_ATT_BANKLEFT},
    GroupName{"BANKRIGHT", THGROUP_ATT_BANKRIGHT},
    GroupName{"RIGHT", THGROUP_ATT_RIGHT},
    GroupName{"LEFT", THGROUP_ATT_LEFT},
    GroupName{"UP", THGROUP_ATT_UP},
    GroupName{"DOWN", THGROUP_ATT_DOWN},
    GroupName{"FORWARD", THGROUP_ATT_FORWARD},
    GroupName{"BACK", THGROUP_ATT_BACK},
};

// Tries the table first, then a hexadecimal code, and returns nothing for any other word,
// including an empty one. The prefix is skipped by hand because from_chars does not accept it in
// base 16. "0x24" gives 36; "0x2G" fails because parsing stops before the end of the word, and
// "0x1FF" fails the range check.
std::optional<DWORD> KeyCode(std::string_view word)
{
    const std::string name = Upper(word);
    for (const KeyName &k : kKeyNames)
        if (k.name == name) return k.code;
    if (name.size() > 2 && name[0] == '0' && name[1] == 'X') {
        unsigned code = 0;
        const char *end = word.data() + word.size();
        auto [ptr, ec] = std::from_chars(word.data() + 2, end, code, 16);
        // The keyboard state has 256 bytes; code 0 is no key.
        if (ec == std::errc() && ptr == end && code >= 1 && code <= 0xFF) return code;
    }
    return std::nullopt;
}

} // namespace

// Left and right variants both count. The key command uses this to separate the keys that are
// merely held from the one that gets the events.
bool IsModifierKey(DWORD key)
{
    return key == OAPI_KEY_LSHIFT || key == OAPI_KEY_RSHIFT || key == OAPI_KEY_LCONTROL ||
           key == OAPI_KEY_RCONTROL;
}

// Never returns an empty list: an empty string, or a stray '+' as in "A+", yields an empty word,
// which KeyCode refuses. Callers rely on this when they take the last element.
std::vector<DWORD> ParseKeys(std::string_view keys, std::string_view where)
{
    std::vector<DWORD> codes;
    size_t start = 0;
    while (true) {
        const size_t plus = keys.find('+', start);
        // For "SHIFT+NUMPAD5" the first '+' is at 5, so the first word is characters 0 to 4 and
        // the next search starts at 6. With no further '+', the count is npos and substr takes the
        // rest.
        const std::string_view word =
            keys.substr(start, plus == std::string_view::npos ? plus : plus - start);
        const std::optional<DWORD> code = KeyCode(word);
        if (!code)
            throw Error(std::string(where) + ": unknown key " + Quote(word) + " in " + Quote(keys) +
                        " (A-Z, 0-9, NUMPAD0-NUMPAD9, SHIFT, RSHIFT, CTRL, RCTRL or a code like 0x24)");
        // A key named twice is kept once, at its first position. Comparing codes rather than words
        // also catches a name and a hexadecimal code for the same key.
        if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return codes;
}

// Fills only the fields its verb uses and leaves the others at their defaults, so kind must be
// read before any of them. The verb and the key and group names may be in any case; file and
// vessel names are kept as typed.
Command ParseCommand(std::string_view line, std::string_view origin)
{
    const std::string where(origin);
    const std::vector<std::string_view> words = Words(line);
    if (words.size() < 2) throw Error(where + ": expected \"T COMMAND ARGS\", got " + Quote(line));

    Command c;
    c.origin = where;
    c.text = std::string(line);
    const std::optional<double> t = Number(words[0]);
    if (!t || *t < 0) throw Error(where + ": time " + Quote(words[0]) + " is not a number of seconds >= 0");
    c.t = *t;

    const std::string verb = Lower(std::string(words[1]));
    // The size check above guarantees two words, so this range is valid and merely empty when the
    // verb has no arguments.
    const std::vector<std::string_view> args(words.begin() + 2, words.end());
    // The count must match exactly, so surplus words are an error rather than being ignored. Each
    // branch calls this before it touches args.
    auto need = [&](size_t n, std::string_view usage) {
        if (args.size() != n) throw Error(where + ": usage " + std::string(usage) + ", got " + Quote(line));
    };

    if (verb == "key") {
        need(1, "\"T key KEYS\"");
        c.kind = CommandKind::Key;
        std::vector<DWORD> plain;
        // Order among the names does not matter here, unlike for keydown and keyup: "A+SHIFT"
        // equals "SHIFT+A". "SHIFT+CTRL" leaves no plain key and "A+B" leaves two, so both are
        // refused, while "A+A" passes because ParseKeys has already merged the repeat.
        for (DWORD k : ParseKeys(args[0], where))
            (IsModifierKey(k) ? c.modifiers : plain).push_back(k);
        if (plain.size() != 1)
            throw Error(where + ": key " + Quote(args[0]) +
                        " needs exactly one key besides SHIFT, RSHIFT, CTRL and RCTRL");
        c.key = plain[0];
    } else if (verb == "keydown" || verb == "keyup") {
        // The last name gets the event; the names before it are held in the keyboard state.
        need(1, verb == "keydown" ? "\"T keydown KEYS\"" : "\"T keyup KEYS\"");
        c.kind = verb == "keydown" ? CommandKind::KeyDown : CommandKind::KeyUp;
        std::vector<DWORD> keys = ParseKeys(args[0], where);
        c.key = keys.back();
        keys.pop_back();
        c.modifiers = std::move(keys);
    } else if (verb == "held") {
        need(1, "\"T held KEYS|none\"");
        c.kind = CommandKind::Held;
        // "none" is handled before ParseKeys, which would reject it as an unknown key. It leaves
        // the list empty, meaning that no key is held.
        if (Lower(std::string(args[0])) != "none") c.held = ParseKeys(args[0], where);
    } else if (verb == "hold") {
        need(2, "\"T hold KEYS SEC\"");
        c.kind = CommandKind::Hold;
        c.held = ParseKeys(args[0], where);
        const std::optional<double> s = Number(args[1]);
        // Zero is refused because a hold is a window of time and needs a length, whereas the
        // command's own time may be 0.
        if (!s || *s <= 0)
            throw Error(where + ": hold time " + Quote(args[1]) + " is not a number of seconds > 0");
        c.seconds = *s;
    } else if (verb == "thrust") {
        need(2, "\"T thrust GROUP LEVEL\"");
        c.kind = CommandKind::Thrust;
        const std::string group = Upper(args[0]);
        const auto it = std::find_if(kGroupNames.begin(), kGroupNames.end(),
                                     [&](const GroupName &g) { return g.name == group; });
        if (it == kGroupNames.end())
            throw Error(where + ": unknown thruster group " + Quote(args[0]) +
                        " (MAIN, RETRO, HOVER, PITCHUP, PITCHDOWN, YAWLEFT, YAWRIGHT, BANKLEFT, BANKRIGHT, "
                        "RIGHT, LEFT, UP, DOWN, FORWARD, BACK)");
        c.group = it->group;
        const std::optional<double> level = Number(args[1]);
        // Both ends are allowed: 0 gives no thrust and 1 full thrust.
        if (!level || *level < 0 || *level > 1)
            throw Error(where + ": thrust level " + Quote(args[1]) + " is not a number from 0 to 1");
        c.value = *level;
    } else if (verb == "focus") {
        need(1, "\"T focus NAME\"");
        c.kind = CommandKind::Focus;
        c.argument = std::string(args[0]);
    } else if (verb == "warp") {
        need(1, "\"T warp X\"");
        c.kind = CommandKind::Warp;
        const std::optional<double> w = Number(args[0]);
        // Only the sign is checked here. Whether the resulting step is too long or too short
        // depends on the frame length and the start date, which the parser does not have;
        // CheckStep decides that.
        if (!w || *w <= 0)
            throw Error(where + ": time acceleration " + Quote(args[0]) + " is not a number > 0");
        c.value = *w;
    } else if (verb == "visual") {
        need(1, "\"T visual on|off\"");
        c.kind = CommandKind::Visual;
        const std::string v = Lower(std::string(args[0]));
        if (v != "on" && v != "off") throw Error(where + ": visual takes on or off, got " + Quote(args[0]));
        c.on = v == "on";
    } else if (verb == "save") {
        need(1, "\"T save FILE\"");
        c.kind = CommandKind::Save;
        c.argument = std::string(args[0]);
    } else if (verb == "hud") {
        need(1, "\"T hud FILE\"");
        c.kind = CommandKind::Hud;
        c.argument = std::string(args[0]);
    } else {
        throw Error(where + ": unknown command " + Quote(words[1]) +
                    " (key, keydown, keyup, held, hold, thrust, focus, warp, visual, save, hud)");
    }
    return c;
}

// Blank and comment lines are counted before they are skipped, so the number in an origin such as
// "run.script:3" is the line an editor shows. A last line without a newline is still read, and
// empty text gives an empty list.
std::vector<Command> ParseScript(std::string_view text, std::string_view file_label)
{
    std::vector<Command> commands;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // '#' at the start of a word begins a comment.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                // Only a '#' at the start of the line or after a space or tab cuts it, so a file
                // name such as "shot#2.png" survives. The command's stored text is the line after
                // this cut.
                line = line.substr(0, i);
                break;
            }
        if (Words(line).empty()) continue;
        commands.push_back(ParseCommand(line, std::string(file_label) + ":" + std::to_string(number)));
    }
    return commands;
}

std::vector<Command> Schedule(std::vector<Command> script, std::vector<Command> dos)
{
    script.insert(script.end(), std::make_move_iterator(dos.begin()), std::make_move_iterator(dos.end()));
    // The sort has to be stable, since appending the --do commands after the script is what
    // settles ties. Script commands a at 5 s and b at 10 s with a --do command c at 5 s come out
    // as a, c, b.
    std::stable_sort(script.begin(), script.end(),
                     [](const Command &a, const Command &b) { return a.t < b.t; });
    return script;
}

// Seventeen digits identify every double, at the price of longer text: 0.1 is written as
// 0.10000000000000001. The longest result, with sign and three-digit exponent, is 24 characters
// and fits the buffer.
std::string ExactTime(double t)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", t);
    return buf;
}

std::string KeyNames(const std::vector<DWORD> &keys)
{
    std::string out;
    for (DWORD k : keys) {
        if (!out.empty()) out += '+';
        const auto it =
            std::find_if(kKeyNames.begin(), kKeyNames.end(), [&](const KeyName &n) { return n.code == k; });
        if (it != kKeyNames.end()) {
            out += it->name;
        } else {
            char buf[8];
            // The mask keeps the output to two digits and so within the buffer. Codes from
            // ParseKeys lie between 1 and 0xFF and are not changed by it.
            std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(k & 0xFF));
            out += buf;
        }
    }
    // The word matches what the held command accepts for an empty list.
    return out.empty() ? "none" : out;
}

std::string Describe(const Command &c)
{
    // A --do origin is returned alone, so the command text does not appear twice.
    return c.origin.starts_with("--do") ? c.origin : c.origin + ": " + Quote(c.text);
}

} // namespace vantor::run
