// The script language of vantor-sim run: "T COMMAND ARGS" lines, key names, and the schedule
// that orders a script and the --do commands by time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OrbiterAPI.h"

namespace vantor::run {

enum class CommandKind { Key, KeyDown, KeyUp, Held, Hold, Thrust, Focus, Warp, Visual, Save, Hud };

struct Command {
    double t = 0; // [s] simulated time it is due at
    CommandKind kind = CommandKind::Key;
    DWORD key = 0;                // key, keydown, keyup: the key that gets the event(s)
    std::vector<DWORD> modifiers; // key, keydown, keyup: held in the keyboard state, no events
    std::vector<DWORD> held;      // hold, held: every key held (held: empty for none)
    double seconds = 0;           // hold: [s] length of the window
    THGROUP_TYPE group = THGROUP_MAIN;
    double value = 0;     // thrust: level [-]; warp: time acceleration [-]
    bool on = false;      // visual
    std::string argument; // focus: vessel name; save, hud: file
    std::string origin;   // where it came from, for messages: "file:line" or "--do"
    std::string text;     // the line as written
};

// Scan codes of "SHIFT+NUMPAD5" and the like; `where` prefixes error messages.
std::vector<DWORD> ParseKeys(std::string_view keys, std::string_view where);
bool IsModifierKey(DWORD key);

// One "T COMMAND ARGS" line (no comment, not blank). Throws Error naming origin and value.
// The language alone: the files a save or hud command names are checked by the run
// (run::CheckCommandFiles), so that the parser runs wherever the script does.
Command ParseCommand(std::string_view line, std::string_view origin);
// A script: one command line per line, '#' starts a comment, blank lines are skipped.
std::vector<Command> ParseScript(std::string_view text, std::string_view file_label);
// Time order; commands due together keep the order given (script lines before --do).
std::vector<Command> Schedule(std::vector<Command> script, std::vector<Command> dos);

// A time written so that it reads back as the same double: 17 significant digits.
std::string ExactTime(double t);
// Key names joined with '+' as ParseKeys reads them ("SHIFT+NUMPAD8", "0x9C").
std::string KeyNames(const std::vector<DWORD> &keys);

// Where a command came from, with its text unless that is already part of the origin.
std::string Describe(const Command &c);

} // namespace vantor::run
