/*
 * Checks whole-number option values, and walks argv a second time to find the first word that
 * matches no option or subcommand. The walk starts at the top-level app and moves into the
 * subcommand it meets, so options are looked up, and near names suggested, at the level where the
 * word stands. It only reads the app and keeps nothing between calls.
 */
#include "cli/options.h"

#include <algorithm>
#include <vector>

#include "cli/text.h"

namespace vantor::cli {

CLI::Validator AtLeast(long min)
{
    return CLI::Validator(
        [min](std::string &value) -> std::string {
            long v = 0;
            size_t used = 0;
            try {
                v = std::stol(value, &used);
            } catch (const std::exception &) {
                used = 0;
            }
            // The number has to fill the word: "12x" stops after 2 of 3 characters and is refused.
            // An empty word, or a number too large for long, throws above and arrives with used at
            // 0.
            if (used != value.size() || used == 0 || v < min)
                return Quote(value) + " is not a whole number of at least " + std::to_string(min);
            return {};
        },
        "at least " + std::to_string(min));
}

namespace {

// CLI11 keeps the names without dashes; they are put back so that Nearest compares them with the
// word as typed.
std::vector<std::string> OptionNames(const CLI::App &app)
{
    std::vector<std::string> names;
    for (const CLI::Option *o : app.get_options()) {
        for (const std::string &l : o->get_lnames())
            names.push_back("--" + l);
        for (const std::string &s : o->get_snames())
            names.push_back("-" + s);
    }
    return names;
}

std::string Suggest(const std::string &word, const std::vector<std::string> &known)
{
    const std::string near = Nearest(word, known);
    return near.empty() ? "" : " (did you mean " + Quote(near) + "?)";
}

// A word that starts like an option: not a negative number.
bool OptionLike(const std::string &w)
{
    // A lone "-" is an ordinary word as well.
    return w.size() > 1 && w[0] == '-' && !Number(w);
}

} // namespace

std::string UnknownWord(const CLI::App &app, int argc, const char *const *argv)
{
    const CLI::App *at = &app;
    std::string help = app.get_name();
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w == "--") break;
        if (OptionLike(w)) {
            // "--out=x" is looked up as "--out"; without '=' find gives npos and the whole word is
            // the name.
            const std::string name = w.substr(0, w.find('='));
            const CLI::Option *o = at->get_option_no_throw(name);
            if (!o)
                return "unknown option " + Quote(name) + Suggest(name, OptionNames(*at)) + "; see " + help +
                       " --help";
            // Its value is the next word, unless given with '='.
            if (o->get_items_expected_min() > 0 && name.size() == w.size()) ++i;
            continue;
        }
        // Only the first plain word can name a subcommand. The empty filter asks for all
        // registered subcommands, not just the parsed ones.
        if (at == &app) {
            const CLI::App *sub = nullptr;
            for (const CLI::App *s : app.get_subcommands({}))
                if (s->check_name(w)) sub = s;
            if (!sub) {
                std::vector<std::string> names;
                for (const CLI::App *s : app.get_subcommands({}))
                    names.push_back(s->get_name());
                return "unknown subcommand " + Quote(w) + Suggest(w, names) + "; see " + help + " --help";
            }
            at = sub;
            help += " " + sub->get_name();
        }
        // A word too many is the parser's to name ("was not expected").
    }
    return {};
}

} // namespace vantor::cli
