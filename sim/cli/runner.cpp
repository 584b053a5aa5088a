/*
 * Turns the text and options of a run into a checked plan and then flies it frame by frame.
 * Prepare validates the options, finds root, scenario and script, and merges script lines and --do
 * lines into one list sorted by time. Execute walks that list with a single cursor, running what
 * is due before each step, and afterwards writes the final scenario and HUD. Bad input is reported
 * as an Error while the plan is built where possible, so that a long run does not fail late; Run
 * turns an Error into exit status 2. Telemetry is driven by observer callbacks from the
 * simulation, and the progress bar lives on stderr only.
 */
#include "runner.h"

#include "mission.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <system_error>

namespace vantor::sim::cli {
namespace fs = std::filesystem;

namespace {

std::string Quote(std::string_view s)
{
    return "\"" + std::string(s) + "\"";
}

// Changes ASCII letters only, independent of the locale, so that key and group names compare equal
// to the upper-case tables below.
std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Splits at blanks, tabs and carriage returns, so a script with CRLF line ends parses like any
// other. The views point into the text behind line, which must outlive them. A line of blanks
// gives an empty vector, since empty words are not stored.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// A whole word as a finite number, else nothing.
std::optional<double> Number(std::string_view word)
{
    double value = 0;
    const char *end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The ptr test rejects words with a tail, such as "10s". from_chars also reads "inf" and "nan"
    // as numbers, so finiteness needs its own test; the callers' range checks rely on it, because
    // a NaN would pass a comparison like *t < 0.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

struct KeyName {
    std::string_view name;
    DWORD code;
};

// Names must be in upper case, since KeyCode compares them with the upper-cased word. The plain
// names SHIFT and CTRL stand for the left-hand keys; the right-hand ones have names of their own.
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

// Names must be in upper case, as ParseCommand upper-cases the group word before the search. A
// group added here also belongs in the list in its error message.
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

// Looks the word up in the table first, then tries it as a hexadecimal code. "0x24" fails the
// table, has its two prefix characters skipped because from_chars takes no 0x in base 16, and
// gives 36. The empty word matches neither way and yields nothing.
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

std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension with its dot, in lower case: "shot.PNG" gives ".png" and "shot" gives an empty
// string. CheckHudFile and WriteHud both decide by this, so that they agree on the format.
std::string HudKind(const fs::path &file)
{
    return Lower(file.extension().string());
}

// Output files go into directories that exist; found out before the run, not after it.
void CheckWritable(const fs::path &file, std::string_view what)
{
    // True for an empty path and for one ending in a slash.
    if (file.filename().empty())
        throw Error(std::string(what) + ": " + Quote(file.string()) + " names no file");
    const fs::path dir = file.parent_path();
    std::error_code ec;
    // An empty parent means the working directory, as for "final.scn", and needs no check.
    if (!dir.empty() && !fs::is_directory(dir, ec))
        throw Error(std::string(what) + ": cannot write " + Quote(file.string()) + ": no directory " +
                    Quote(dir.string()));
    if (fs::is_directory(file, ec))
        throw Error(std::string(what) + ": cannot write " + Quote(file.string()) + ": it is a directory");
}

void CheckHudFile(const fs::path &file, std::string_view what)
{
    const std::string kind = HudKind(file);
    if (kind != ".txt" && kind != ".png")
        throw Error(std::string(what) + ": HUD file " + Quote(file.string()) + " must end in .txt or .png");
    CheckWritable(file, what);
}

// Written beside the target and renamed into place, so a failed write never leaves half a file.
void WriteFileAtomically(const fs::path &file, std::string_view text)
{
    // The temporary file sits in the target's directory, which keeps the rename within one file
    // system, where it replaces the target in a single step.
    const fs::path tmp = fs::path(file.string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing before the test flushes the buffer, so a full disk shows up here and not
        // silently in the destructor. The same test catches a failed open, since writing to an
        // unopened stream also sets its error state.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw Error("cannot write " + Quote(file.string()));
        }
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Error("cannot write " + Quote(file.string()) + ": " + ec.message());
    }
}

// Picks the output by extension: an image for .png, otherwise the text listing. Both go through a
// .tmp file and a rename. CheckHudFile has already limited the extensions to these two for names
// given by options or commands.
void WriteHud(Simulation &sim, const fs::path &file, int width, int height)
{
    if (HudKind(file) == ".png") {
        const fs::path tmp = fs::path(file.string() + ".tmp");
        sim.DrawHudPng(tmp, width, height);
        std::error_code ec;
        fs::rename(tmp, file, ec);
        if (ec) {
            fs::remove(tmp, ec);
            throw Error("cannot write " + Quote(file.string()) + ": " + ec.message());
        }
        return;
    }
    WriteFileAtomically(file, sim.DrawHud(width, height).Listing());
}

// Ten significant digits without trailing zeros: 0.5 prints as "0.5" and 51982.123456 as
// "51982.12346". Used for messages and telemetry cells alike, so a change here alters the CSV
// files too.
std::string Format(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

} // namespace

// --- Commands --------------------------------------------------------------------

bool IsModifierKey(DWORD key)
{
    // ParseCommand uses this to tell the one real key of a key command from the keys held down
    // with it.
    return key == OAPI_KEY_LSHIFT || key == OAPI_KEY_RSHIFT || key == OAPI_KEY_LCONTROL ||
           key == OAPI_KEY_RCONTROL;
}

// Splits at each plus sign and keeps the order given, dropping repeats: "SHIFT+A+A" gives two
// codes. An empty part, as in "A+" or an empty string, is an unknown key and throws, so the result
// has at least one code.
std::vector<DWORD> ParseKeys(std::string_view keys, std::string_view where)
{
    std::vector<DWORD> codes;
    size_t start = 0;
    while (true) {
        const size_t plus = keys.find('+', start);
        const std::string_view word =
            keys.substr(start, plus == std::string_view::npos ? plus : plus - start);
        const std::optional<DWORD> code = KeyCode(word);
        if (!code)
            throw Error(std::string(where) + ": unknown key " + Quote(word) + " in " + Quote(keys) +
                        " (A-Z, 0-9, NUMPAD0-NUMPAD9, SHIFT, RSHIFT, CTRL, RCTRL or a code like 0x24)");
        if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return codes;
}

// Reads the time, then the verb, then checks the arguments that verb needs. For example "12.5 hold
// SHIFT+A 3" gives t = 12.5, two held keys and seconds = 3. The origin is kept for messages here
// and later, when the command runs. Which fields of Command are filled in depends on the kind.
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
    const std::vector<std::string_view> args(words.begin() + 2, words.end());
    // The argument count must match exactly. As words end at blanks, a file or vessel name
    // containing a blank counts as two arguments and is refused here.
    auto need = [&](size_t n, std::string_view usage) {
        if (args.size() != n) throw Error(where + ": usage " + std::string(usage) + ", got " + Quote(line));
    };

    if (verb == "key") {
        need(1, "\"T key KEYS\"");
        c.kind = CommandKind::Key;
        std::vector<DWORD> plain;
        // Modifiers and plain keys are separated whatever their order, so "A+SHIFT" means the same
        // as "SHIFT+A".
        for (DWORD k : ParseKeys(args[0], where))
            (IsModifierKey(k) ? c.modifiers : plain).push_back(k);
        if (plain.size() != 1)
            throw Error(where + ": key " + Quote(args[0]) +
                        " needs exactly one key besides SHIFT, RSHIFT, CTRL and RCTRL");
        c.key = plain[0];
    } else if (verb == "hold") {
        need(2, "\"T hold KEYS SEC\"");
        c.kind = CommandKind::Hold;
        c.held = ParseKeys(args[0], where);
        const std::optional<double> s = Number(args[1]);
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
        if (!level || *level < 0 || *level > 1)
            throw Error(where + ": thrust level " + Quote(args[1]) + " is not a number from 0 to 1");
        c.value = *level;
    } else if (verb == "focus") {
        need(1, "\"T focus NAME\"");
        c.kind = CommandKind::Focus;
        // Only the name is stored. Whether such a vessel exists can be told only when the command
        // runs, so RunOne checks it.
        c.argument = std::string(args[0]);
    } else if (verb == "warp") {
        need(1, "\"T warp X\"");
        c.kind = CommandKind::Warp;
        const std::optional<double> w = Number(args[0]);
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
        // Checked while parsing, so a missing directory stops the run before its first frame.
        // Relative paths count from the working directory, not from the script's folder.
        CheckWritable(c.argument, where);
    } else if (verb == "hud") {
        need(1, "\"T hud FILE\"");
        c.kind = CommandKind::Hud;
        c.argument = std::string(args[0]);
        CheckHudFile(c.argument, where);
    } else {
        throw Error(where + ": unknown command " + Quote(words[1]) +
                    " (key, hold, thrust, focus, warp, visual, save, hud)");
    }
    return c;
}

// Parses one command per line and labels each with "file:line". Blank and comment-only lines are
// skipped, but the first bad line throws and ends the parse. Commands come back in file order;
// Schedule puts them in order of time.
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
        // Counted before blank lines are skipped, so the number in a message matches the line in
        // an editor.
        ++number;
        // '#' at the start of a word begins a comment.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                // Only a '#' at the line's start or after a blank cuts the line, so a file name
                // such as "shot#1.png" stays whole.
                line = line.substr(0, i);
                break;
            }
        if (Words(line).empty()) continue;
        commands.push_back(ParseCommand(line, std::string(file_label) + ":" + std::to_string(number)));
    }
    return commands;
}

// Appends the --do commands to the script's and sorts by time. The sort must be stable: at equal
// times script commands run before --do commands, and each group keeps its own order. Execute
// depends on the sorting for its cursor and for taking the last command's time as the end of the
// run.
std::vector<Command> Schedule(std::vector<Command> script, std::vector<Command> dos)
{
    script.insert(script.end(), std::make_move_iterator(dos.begin()), std::make_move_iterator(dos.end()));
    std::stable_sort(script.begin(), script.end(),
                     [](const Command &a, const Command &b) { return a.t < b.t; });
    return script;
}

// --- Options ---------------------------------------------------------------------

std::pair<int, int> ParseHudSize(std::string_view text)
{
    const size_t x = text.find_first_of("xX");
    int w = 0, h = 0;
    bool ok = x != std::string_view::npos;
    if (ok) {
        const char *b = text.data(), *m = b + x, *e = b + text.size();
        auto rw = std::from_chars(b, m, w);
        auto rh = std::from_chars(m + 1, e, h);
        ok = rw.ec == std::errc() && rw.ptr == m && rh.ec == std::errc() && rh.ptr == e;
    }
    // Large enough for any screen, small enough that the image fits in memory.
    constexpr int kMaxSide = 16384; // [px]
    if (!ok || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw Error("--hud-size: " + Quote(text) + " is not WIDTHxHEIGHT in pixels from 1 to 16384");
    return {w, h};
}

// Linux keeps a link to the running program under /proc. If it cannot be read, the bare name is
// returned, whose parent directory is empty, so DefaultRoot then searches relative to the working
// directory.
fs::path CurrentExecutable()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("vantor-sim") : exe;
}

// Looks beside the program's directory, first for root and then for share/vantor. For
// /usr/bin/vantor-sim these are /usr/root and /usr/share/vantor. When neither exists the first is
// returned all the same, and Prepare reports it as missing.
fs::path DefaultRoot(const fs::path &executable)
{
    const fs::path dir = executable.parent_path();
    std::error_code ec;
    const fs::path staged = (dir / ".." / "root").lexically_normal();
    if (fs::is_directory(staged, ec)) return staged;
    const fs::path installed = (dir / ".." / "share" / "vantor").lexically_normal();
    if (fs::is_directory(installed, ec)) return installed;
    return staged;
}

// Tries the name as given, then below the root's Scenarios folder, then there with .scn added. The
// first regular file wins, so a file in the working directory hides a bundled scenario of the same
// name.
fs::path ResolveScenario(std::string_view name, const fs::path &root)
{
    std::error_code ec;
    const fs::path given(name);
    if (fs::is_regular_file(given, ec)) return given;
    const fs::path under = root / "Scenarios" / given;
    if (fs::is_regular_file(under, ec)) return under;
    std::string looked = Quote(given.string()) + ", " + Quote(under.string());
    if (given.extension() != ".scn") {
        fs::path with_ext = under;
        // Appends and does not replace: "Trip.v2" becomes "Trip.v2.scn".
        with_ext += ".scn";
        if (fs::is_regular_file(with_ext, ec)) return with_ext;
        looked += ", " + Quote(with_ext.string());
    }
    throw Error("no scenario " + Quote(name) + ": looked for " + looked);
}

// Checks the option values first, then the output paths, then resolves root, scenario and script,
// each step needing the one before. Nothing is simulated and no output is written here. Errors
// name the option at fault, and the returned plan holds its own copy of the options.
RunPlan Prepare(const RunOptions &options)
{
    RunPlan plan;
    plan.options = options;
    const RunOptions &o = options;

    if (!std::isfinite(o.frame_s) || o.frame_s <= 0)
        throw Error("--frame: " + Format(o.frame_s) + " is not a frame length in seconds > 0");
    if (!std::isfinite(o.warp) || o.warp <= 0)
        throw Error("--warp: " + Format(o.warp) + " is not a time acceleration > 0");
    if (o.steps && o.until_s) throw Error("--steps and --until exclude each other: give one of them");
    // Zero is allowed: no frame is then simulated, but the commands due at the start and the final
    // outputs still happen.
    if (o.steps && *o.steps < 0) throw Error("--steps: " + std::to_string(*o.steps) + " is not a count >= 0");
    if (o.until_s && (!std::isfinite(*o.until_s) || *o.until_s < 0))
        throw Error("--until: " + Format(*o.until_s) + " is not a time in seconds >= 0");
    if (!std::isfinite(o.every_s) || o.every_s <= 0)
        throw Error("--every: " + Format(o.every_s) + " is not a telemetry interval in seconds > 0");
    if (o.hud_width < 1 || o.hud_height < 1)
        throw Error("--hud-size: " + std::to_string(o.hud_width) + "x" + std::to_string(o.hud_height) +
                    " is not a size in pixels");
    if (!o.save.empty()) CheckWritable(o.save, "--save");
    if (!o.hud.empty()) CheckHudFile(o.hud, "--hud");
    std::error_code ec;
    // A telemetry directory that does not exist yet is fine, since TelemetryWriter creates it;
    // only an existing non-directory is refused.
    if (!o.telemetry.empty() && fs::exists(o.telemetry, ec) && !fs::is_directory(o.telemetry, ec))
        throw Error("--telemetry: " + Quote(o.telemetry.string()) + " is not a directory");

    plan.root = o.root.empty() ? DefaultRoot(CurrentExecutable()) : o.root;
    if (!fs::is_directory(plan.root, ec))
        throw Error("root directory " + Quote(plan.root.string()) + " does not exist (give one with --root)");
    if (o.scenario.empty()) {
        fs::path fallback = plan.root / "Scenarios" / kDefaultScenario;
        fallback += ".scn";
        if (!fs::is_regular_file(fallback, ec))
            throw Error("no bundled default scenario " + Quote(fallback.string()) +
                        "; name one: vantor-sim run SCENARIO");
        plan.scenario = fallback;
    } else {
        plan.scenario = ResolveScenario(o.scenario, plan.root);
    }

    // A bundled scenario brings its own script; any other takes one only through --script.
    std::optional<fs::path> script_file = o.script;
    if (!script_file) {
        const fs::path beside = BundledScript(plan.scenario, plan.root);
        if (!beside.empty()) script_file = beside;
    }
    std::vector<Command> script;
    if (script_file) {
        std::ifstream in(*script_file, std::ios::binary);
        // Opening a directory for reading can succeed on Linux, so the stream's state alone would
        // not reveal one.
        if (!in || fs::is_directory(*script_file, ec))
            throw Error("--script: cannot read " + Quote(script_file->string()));
        std::ostringstream text;
        text << in.rdbuf();
        script = ParseScript(text.str(), script_file->string());
    }
    plan.script = script_file.value_or(fs::path());
    std::vector<Command> dos;
    for (const std::string &line : o.do_lines)
        dos.push_back(ParseCommand(line, "--do " + Quote(line)));
    plan.commands = Schedule(std::move(script), std::move(dos));
    return plan;
}

// --- Running ---------------------------------------------------------------------

namespace {

// Where a command came from, with its text unless that is already part of the origin.
std::string Describe(const Command &c)
{
    return c.origin.starts_with("--do") ? c.origin : c.origin + ": " + Quote(c.text);
}

// One hold command in progress. Several may overlap, and a key stays down until the last hold that
// names it has ended.
struct ActiveHold {
    double until_s; // [s] frames starting before this see the keys
    std::vector<DWORD> keys;
};

// Carries out one command at the current frame boundary. An Error from the simulation or the file
// writing is rethrown with the command's origin and the simulated time, so the user can find the
// line responsible.
void RunOne(Simulation &sim, const Command &c, const RunOptions &o, std::vector<ActiveHold> &holds)
{
    try {
        switch (c.kind) {
        case CommandKind::Key:
            sim.PressKey(c.key, c.modifiers);
            break;
        case CommandKind::Hold:
            // Nothing reaches the simulation yet; Execute merges the holds before its next step.
            // The end counts from the command's own time and not from the frame that picks it up:
            // "5 hold A 2" ends at 7.
            holds.push_back({c.t + c.seconds, c.held});
            break;
        case CommandKind::Thrust:
            sim.SetThrusterGroupLevel(c.group, c.value);
            break;
        case CommandKind::Focus:
            if (!sim.Vessel(c.argument)) throw Error("no vessel named " + Quote(c.argument));
            sim.SetFocus(c.argument);
            break;
        case CommandKind::Warp:
            sim.SetTimeAcceleration(c.value);
            break;
        case CommandKind::Visual:
            sim.SetVisual(c.on);
            break;
        case CommandKind::Save:
            sim.SaveScenario(c.argument);
            break;
        case CommandKind::Hud:
            WriteHud(sim, c.argument, o.hud_width, o.hud_height);
            break;
        }
    } catch (const Error &e) {
        throw Error(Describe(c) + " failed at t = " + Format(sim.SimTime()) + " s: " + e.what());
    }
}

} // namespace

// Expects a simulation with its scenario loaded. Each frame runs in a fixed order: due commands,
// expired holds, held keys, step, hook, progress. telemetry may be null and either hook may be
// empty. The summary's skipped list points into plan.commands, so the plan must outlive the
// summary.
RunSummary Execute(Simulation &sim, const RunPlan &plan, const RunHooks &hooks, TelemetryWriter *telemetry)
{
    const RunOptions &o = plan.options;
    const std::vector<Command> &cmds = plan.commands;
    sim.SetFrameLength(o.frame_s);
    sim.SetTimeAcceleration(o.warp);
    if (telemetry) telemetry->AddPresentVessels();

    // Without --steps or --until the run lasts until the last command is due.
    const double end_s = o.until_s ? *o.until_s : (cmds.empty() ? 0.0 : cmds.back().t); // [s]
    RunSummary summary;
    size_t next = 0;
    std::vector<ActiveHold> holds;
    std::vector<DWORD> held; // as last handed to the simulation
    // Runs everything due by t, in order, and moves the cursor past each command, so none runs
    // twice. The tolerance allows for rounding in the clock: ten additions of 0.1 give slightly
    // less than 1, and a command at 1 should not slip by a frame for that.
    auto run_due = [&](double t) {
        while (next < cmds.size() && cmds[next].t <= t + kTimeTolerance)
            RunOne(sim, cmds[next++], o, holds);
    };
    auto more = [&] { return o.steps ? summary.frames < *o.steps : sim.SimTime() < end_s - kTimeTolerance; };

    ProgressBar bar(!o.quiet);
    while (more()) {
        const double t = sim.SimTime(); // [s] this frame's start
        run_due(t);
        // Must follow run_due, which may have added holds, and precede the merge below, so that a
        // frame starting at a hold's end no longer sees its keys.
        std::erase_if(holds, [&](const ActiveHold &h) { return t >= h.until_s - kTimeTolerance; });
        // The union of the keys of all active holds, each key once, so that one hold ending does
        // not release a key another still needs.
        std::vector<DWORD> now;
        for (const ActiveHold &h : holds)
            for (DWORD k : h.keys)
                if (std::find(now.begin(), now.end(), k) == now.end()) now.push_back(k);
        // The simulation is told only when the set changes. Both lists start empty, so a run
        // without holds makes no call.
        if (now != held) {
            sim.SetHeldKeys(now);
            held = std::move(now);
        }
        sim.Step();
        ++summary.frames;
        if (hooks.after_frame) hooks.after_frame(sim);
        const double fraction = o.steps ? static_cast<double>(summary.frames) / static_cast<double>(*o.steps)
                                        : (end_s > 0 ? sim.SimTime() / end_s : 1.0);
        if (bar.Due())
            bar.Update(fraction, hooks.progress_label ? hooks.progress_label(sim)
                                                      : "t = " + Format(std::round(sim.SimTime())) + " s");
    }
    // Takes the bar off the terminal before later messages are printed.
    bar.Clear();
    // The loop runs commands at frame starts only, so those due at the very end, such as a save at
    // t = 100 with --until 100, are run here after the last step.
    run_due(sim.SimTime());
    // Keys from holds that outlast the run are released before the final files are written.
    if (!held.empty()) sim.SetHeldKeys({});
    summary.end_t = sim.SimTime();
    // What the cursor has not reached is due after the end of the run; the caller decides how to
    // report it.
    for (size_t i = next; i < cmds.size(); ++i)
        summary.skipped.push_back(&cmds[i]);

    if (telemetry) telemetry->Flush();
    if (!o.save.empty()) sim.SaveScenario(o.save);
    if (!o.hud.empty()) WriteHud(sim, o.hud, o.hud_width, o.hud_height);
    return summary;
}

int Run(const RunOptions &options, std::ostream &err)
{
    return Run(options, std::cout, err);
}

// Chooses the mode: no scenario means the bundled legs in report mode, a report directory means
// report mode for the one scenario, and anything else is a plain run. A plain run returns 0 on
// success and 2 after an Error, which goes to err.
int Run(const RunOptions &options, std::ostream &out, std::ostream &err)
{
    if (options.scenario.empty()) {
        std::vector<std::string> legs(std::begin(kMissionLegs), std::end(kMissionLegs));
        return RunReport(options, legs, out, err);
    }
    if (!options.report_dir.empty()) return RunReport(options, {options.scenario}, out, err);
    try {
        const RunPlan plan = Prepare(options);
        // Declared before the simulation, which keeps a pointer to it until it goes.
        std::unique_ptr<TelemetryWriter> telemetry;
        Simulation sim(plan.root);
        // Installed before the scenario is loaded, so that warnings raised while loading are shown
        // too.
        sim.SetWarningSink([&err](const std::string &w) { err << "vantor-sim: warning: " << w << '\n'; });
        sim.LoadScenario(plan.scenario);
        // Created after loading, so the vessels of the scenario are already there; Execute adds
        // them through AddPresentVessels.
        if (!plan.options.telemetry.empty())
            telemetry = std::make_unique<TelemetryWriter>(sim, plan.options.telemetry, plan.options.every_s);
        const RunSummary summary = Execute(sim, plan, {}, telemetry.get());
        for (const Command *c : summary.skipped)
            err << "vantor-sim: note: " << Describe(*c)
                << " is due after the run ended at t = " << Format(summary.end_t) << " s and was not run\n";
        return 0;
    } catch (const Error &e) {
        err << "vantor-sim: " << e.what() << '\n';
        return 2;
    }
}

// --- Telemetry -------------------------------------------------------------------

std::string TelemetryFileStem(std::string_view vessel)
{
    std::string stem(vessel);
    for (char &c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) c = '_';
    }
    return stem;
}

// One vessel's CSV file and its sampling state. The columns are fixed by the first sample and stay
// the same for the whole file.
struct TelemetryWriter::Track {
    std::string vessel;
    fs::path file;
    std::ofstream out;
    std::vector<std::pair<std::string, size_t>> columns; // module key, 0-based value index
    double next_index = 0;                               // next sample at next_index x every_s
};

TelemetryWriter::TelemetryWriter(Simulation &sim, fs::path dir, double every_s)
    : sim_(sim), dir_(std::move(dir)), every_s_(every_s)
{
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_, ec))
        throw Error("--telemetry: cannot make directory " + Quote(dir_.string()));
    sim_.AddObserver(this);
}

// Defined here because Track is complete only in this file, and destroying the tracks needs the
// full type. That also closes the files.
TelemetryWriter::~TelemetryWriter() = default;

void TelemetryWriter::AddPresentVessels()
{
    for (const std::string &name : sim_.VesselNames())
        OnVesselAdded(name);
}

// Opens a file for a new vessel and writes its first row at once, wherever the time lies in the
// cadence. A name already tracked is ignored, so a second call neither truncates the file nor
// repeats the header.
void TelemetryWriter::OnVesselAdded(std::string_view name)
{
    for (const auto &t : tracks_)
        if (t->vessel == name) return;
    auto track = std::make_unique<Track>();
    track->vessel = std::string(name);
    // Two names may clean up to the same file name; the later vessel gets a numbered one.
    const std::string stem = TelemetryFileStem(name);
    std::string file = stem + ".csv";
    // Tries stem.csv, then _2, _3 and so on until no track has the name. Vessels "A B" and "A_B"
    // get A_B.csv and A_B_2.csv. Only this run's tracks count; files left by an earlier run are
    // overwritten.
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(tracks_.begin(), tracks_.end(),
                                       [&](const auto &t) { return t->file.filename() == file; });
        if (!taken) break;
        file = stem + "_" + std::to_string(n) + ".csv";
    }
    track->file = dir_ / file;
    track->out.open(track->file, std::ios::binary | std::ios::trunc);
    if (!track->out) throw Error("--telemetry: cannot write " + Quote(track->file.string()));
    tracks_.push_back(std::move(track));
    Sample(*tracks_.back());
}

// Samples each track whose next time has come. A vessel that no longer exists is passed over but
// keeps its track, so its file simply stops growing.
void TelemetryWriter::OnFrame()
{
    const double t = sim_.SimTime();
    for (const auto &track : tracks_)
        if (t >= track->next_index * every_s_ - kTimeTolerance && sim_.Vessel(track->vessel)) Sample(*track);
}

// Writes one row, preceded by the header the first time. Fixed values come first, then the
// module's words matched to columns by key and position, so that a line missing in one frame does
// not shift the others.
void TelemetryWriter::Sample(Track &track)
{
    const VesselSample s = sim_.Sample(track.vessel);
    const std::vector<std::pair<std::string, std::string>> lines = sim_.ModuleLines(track.vessel);

    // The module's values, numbered per key in the order written.
    std::vector<std::pair<std::pair<std::string, size_t>, std::string>> values;
    for (const auto &[key, text] : lines) {
        // Counts the values already stored under this key, so a key that occurs on several lines
        // continues its numbering. Lines "P 1 2" and "P 3" with key P and texts "1 2" and "3" give
        // P_1, P_2 and P_3.
        size_t n = 0;
        for (const auto &v : values)
            if (v.first.first == key) ++n;
        for (std::string_view word : Words(text))
            values.push_back({{key, n++}, std::string(word)});
    }

    std::string row;
    // Index 0 occurs only before the first sample, as the update at the end gives at least 1 for
    // times from 0 on. It therefore marks that the header is still to be written.
    if (track.next_index == 0) {
        row = "t,mjd,ref,x,y,z,vx,vy,vz,alpha,beta,gamma,wx,wy,wz,mass,propellant";
        for (const auto &v : values) {
            track.columns.push_back(v.first);
            row += "," + v.first.first + "_" + std::to_string(v.first.second + 1);
        }
        row += '\n';
    }
    auto num = [&](double v) {
        row += Format(v);
        row += ',';
    };
    num(s.t);
    num(s.mjd);
    row += s.ref + ",";
    for (double v : {s.pos.x, s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z, s.arot.x, s.arot.y, s.arot.z,
                     s.vrot.x, s.vrot.y, s.vrot.z, s.mass})
        num(v);
    // No comma follows, because each module column below puts one in front of itself.
    row += Format(s.propellant);
    for (const auto &column : track.columns) {
        row += ',';
        const auto it =
            std::find_if(values.begin(), values.end(), [&](const auto &v) { return v.first == column; });
        // A column without a value in this sample leaves an empty cell. Values that have no
        // column, having first appeared after the header was written, are left out.
        if (it == values.end()) continue;
        const std::optional<double> v = Number(it->second);
        if (v) {
            row += Format(*v);
        } else {
            std::string text = it->second;
            // A comma inside a text value would split the cell and shift the columns after it.
            std::replace(text.begin(), text.end(), ',', ';');
            row += text;
        }
    }
    row += '\n';
    track.out << row;

    // The next multiple of the cadence after this sample.
    track.next_index = std::floor((s.t + kTimeTolerance) / every_s_) + 1;
}

// Sample does not check its writes, but a stream keeps its error state, so a failed row earlier in
// the run is reported here as well.
void TelemetryWriter::Flush()
{
    for (const auto &track : tracks_) {
        track->out.flush();
        if (!track->out) throw Error("--telemetry: cannot write " + Quote(track->file.string()));
    }
}

// --- Progress --------------------------------------------------------------------

namespace {
// The steady clock does not jump when the system time is set, so the bar's delays stay right. Only
// differences between two readings have a meaning.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Stays off when stderr is not a terminal, which keeps control characters out of redirected logs.
ProgressBar::ProgressBar(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)), start_s_(WallSeconds())
{
}

ProgressBar::~ProgressBar()
{
    Clear();
}

// Lets the caller skip building a label when nothing would be drawn; Execute asks this before each
// Update.
bool ProgressBar::Due() const
{
    constexpr double kShowAfter = 1.0; // [s] short runs show no bar
    constexpr double kRedraw = 0.1;    // [s]
    if (!enabled_) return false;
    const double now = WallSeconds();
    return now - start_s_ >= kShowAfter && now - last_s_ >= kRedraw;
}

void ProgressBar::Update(double fraction, std::string_view label)
{
    if (!Due()) return;
    last_s_ = WallSeconds();
    constexpr int kWidth = 30; // [chars]
    // The last frame may run past the end time, giving a fraction above 1. Without the clamp, the
    // count of dots below would turn negative.
    const double f = std::clamp(fraction, 0.0, 1.0);
    const int filled = static_cast<int>(f * kWidth);
    // The carriage return goes back to the line's start, so each drawing covers the last. A
    // fraction of 0.5 gives 15 marks, 15 dots and " 50%".
    std::string bar = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%% ", static_cast<int>(f * 100));
    bar += pct;
    bar += label;
    // Erases to the end of the line, removing the rest of a longer label drawn before.
    bar += "\033[K";
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

// Does nothing unless a bar is on screen, so the explicit call in Execute and the one from the
// destructor can both happen. The destructor's call removes the bar when an Error leaves the frame
// loop.
void ProgressBar::Clear()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace vantor::sim::cli
