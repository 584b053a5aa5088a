// The command's script language: a script file's text and --do texts through the parser
// and the schedule the run follows. NUL bytes split the input into the script and the
// --do texts (a first byte 0x01 makes all of it one script, NULs included). Every input is
// either refused with an Error naming where (the script's line, or the --do text) or
// parsed into commands whose values are in range, which parse again to the same command
// from their own text, and which the schedule orders by time, keeping the given order
// (script before --do) among those due together.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/text.h"
#include "fuzz/harness.h"
#include "run/script.h"

using namespace vantor;
using run::Command;
using run::CommandKind;

namespace {

constexpr char kScriptLabel[] = "fuzz.script";

std::string Show(const Command &c)
{
    return run::Describe(c) + " (t " + std::to_string(c.t) + ")";
}

bool Same(const Command &a, const Command &b)
{
    auto same_double = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same_double(a.t, b.t) && a.kind == b.kind && a.key == b.key && a.modifiers == b.modifiers &&
           a.held == b.held && same_double(a.seconds, b.seconds) && a.group == b.group &&
           same_double(a.value, b.value) && a.on == b.on && a.argument == b.argument && a.text == b.text;
}

void CheckCommand(const Command &c)
{
    if (!std::isfinite(c.t) || c.t < 0) fuzz::Fail("command time out of range", Show(c));
    switch (c.kind) {
    case CommandKind::Key:
        if (c.key < 1 || c.key > 0xFF || run::IsModifierKey(c.key))
            fuzz::Fail("key code out of range", Show(c));
        for (DWORD m : c.modifiers)
            if (!run::IsModifierKey(m)) fuzz::Fail("modifier that is not one", Show(c));
        break;
    case CommandKind::KeyDown:
    case CommandKind::KeyUp:
        // Any key may get the event; the keys before it are held with it.
        if (c.key < 1 || c.key > 0xFF) fuzz::Fail("key code out of range", Show(c));
        for (DWORD m : c.modifiers)
            if (m < 1 || m > 0xFF) fuzz::Fail("held key code out of range", Show(c));
        break;
    case CommandKind::Held:
        for (DWORD k : c.held)
            if (k < 1 || k > 0xFF) fuzz::Fail("held key code out of range", Show(c));
        break;
    case CommandKind::Hold:
        if (c.held.empty() || !std::isfinite(c.seconds) || c.seconds <= 0)
            fuzz::Fail("hold out of range", Show(c));
        for (DWORD k : c.held)
            if (k < 1 || k > 0xFF) fuzz::Fail("held key code out of range", Show(c));
        break;
    case CommandKind::Thrust:
        if (!(c.value >= 0 && c.value <= 1)) fuzz::Fail("thrust level out of range", Show(c));
        break;
    case CommandKind::Warp:
        if (!std::isfinite(c.value) || c.value <= 0) fuzz::Fail("warp out of range", Show(c));
        break;
    case CommandKind::Focus:
    case CommandKind::Save:
    case CommandKind::Hud:
        if (c.argument.empty()) fuzz::Fail("command without its argument", Show(c));
        break;
    case CommandKind::Visual:
        break;
    }
    // A command's own text is a command line that parses to the same command.
    try {
        if (!Same(run::ParseCommand(c.text, c.origin), c))
            fuzz::Fail("text parses to another command", Show(c));
    } catch (const sim::Error &e) {
        fuzz::Fail("text of a parsed command refused", Show(c) + "\n" + e.what());
    }
}

// Parses with f; false when refused. The message must start with the place it names.
template <class F> bool Parses(F &&f, const std::string &where, const std::string &input)
{
    try {
        f();
        return true;
    } catch (const sim::Error &e) {
        const std::string_view what = e.what();
        if (!what.starts_with(where))
            fuzz::Fail("message does not name " + where, std::string(what) + "\n" + input);
        return false;
    } catch (const std::exception &e) {
        fuzz::Fail("parser threw a non-Error exception", std::string(e.what()) + "\n" + input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> pieces;
    if (!input.empty() && input[0] == '\x01') {
        pieces.push_back(input.substr(1));
    } else {
        size_t start = 0;
        while (true) {
            const size_t nul = input.find('\0', start);
            pieces.push_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
            if (nul == std::string_view::npos) break;
            start = nul + 1;
        }
    }

    std::vector<Command> script, dos;
    const std::string script_text(pieces[0]);
    if (!Parses([&] { script = run::ParseScript(script_text, kScriptLabel); },
                std::string(kScriptLabel) + ":", script_text))
        return 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::string line(pieces[i]);
        const std::string origin = "--do " + cli::Quote(line);
        if (!Parses([&] { dos.push_back(run::ParseCommand(line, origin)); }, origin, line)) return 0;
    }

    for (const Command &c : script)
        CheckCommand(c);
    for (const Command &c : dos)
        CheckCommand(c);

    // The schedule: every command once, in time order, the given order among equal times.
    // A command is known by its origin (the script line, or the --do text).
    std::vector<const Command *> given;
    for (const Command &c : script)
        given.push_back(&c);
    for (const Command &c : dos)
        given.push_back(&c);
    const std::vector<Command> scheduled = run::Schedule(script, dos);
    if (scheduled.size() != given.size()) fuzz::Fail("schedule lost or added commands", script_text);
    std::vector<bool> used(given.size(), false);
    size_t last = 0;
    for (size_t i = 0; i < scheduled.size(); ++i) {
        const Command &c = scheduled[i];
        size_t at = 0;
        while (at < given.size() && (used[at] || given[at]->origin != c.origin || !Same(*given[at], c)))
            ++at;
        if (at == given.size()) fuzz::Fail("schedule holds a command not given", Show(c));
        used[at] = true;
        if (i > 0) {
            const Command &before = scheduled[i - 1];
            if (before.t > c.t || (before.t == c.t && last > at))
                fuzz::Fail("schedule out of order", Show(before) + " before " + Show(c));
        }
        last = at;
    }
    return 0;
}
