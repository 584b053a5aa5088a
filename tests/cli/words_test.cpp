// The command line a user mistypes: a misspelt subcommand or option named with the nearest
// valid one and the --help to read, a count of zero told it needs at least 1; status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/vantor_command.h"

namespace {

// Runs the built vantor-sim once for each bad command line and compares everything it leaves
// behind with what is expected. Each row pairs the arguments with the complete stderr text, final
// newline included, so an extra message fails the row as surely as a wrong one. RunSim puts the
// program's path before the arguments, waits for the child and returns its status and both
// streams.
struct WordCase {
    std::vector<std::string> args;
    std::string says; // the whole of stderr
};

TEST(CommandLine, AMisspeltWordIsNamedWithTheNearestOneAndItsHelp)
{
    // The help named is that of the subcommand once one is recognised: "swep" is sent to the
    // general help, "sweep" with "--job" to the sweep help. "--xyzzy" is near no option, so its
    // message has no suggestion.
    const WordCase cases[] = {
        {{"runn"},
         "vantor-sim: unknown subcommand \"runn\" (did you mean \"run\"?); see vantor-sim --help\n"},
        {{"swep", "x.toml"},
         "vantor-sim: unknown subcommand \"swep\" (did you mean \"sweep\"?); see vantor-sim --help\n"},
        {{"--versio"},
         "vantor-sim: unknown option \"--versio\" (did you mean \"--version\"?); see vantor-sim --help\n"},
        {{"run", "Vantor/Perihelion", "--untill", "10"},
         "vantor-sim: unknown option \"--untill\" (did you mean \"--until\"?); see vantor-sim run --help\n"},
        {{"run", "Vantor/Perihelion", "--until=10", "--hud-siz", "10x10"},
         "vantor-sim: unknown option \"--hud-siz\" (did you mean \"--hud-size\"?); see vantor-sim run "
         "--help\n"},
        {{"sweep", "x.toml", "--job", "2"},
         "vantor-sim: unknown option \"--job\" (did you mean \"--jobs\"?); see vantor-sim sweep --help\n"},
        {{"serve", "--prot", "9000"},
         "vantor-sim: unknown option \"--prot\" (did you mean \"--port\"?); see vantor-sim serve --help\n"},
        {{"run", "--xyzzy"}, "vantor-sim: unknown option \"--xyzzy\"; see vantor-sim run --help\n"},
        {{"sweep", "x.toml", "--jobs", "0"},
         "vantor-sim: --jobs: \"0\" is not a whole number of at least 1 (see vantor-sim sweep --help)\n"},
        {{"sweep", "x", "--chunk", "0"},
         "vantor-sim: --chunk: \"0\" is not a whole number of at least 1 (see vantor-sim sweep --help)\n"},
        {{"sweep", "x.toml", "--emit", "e", "--per-chunk", "-3"},
         "vantor-sim: --per-chunk: \"-3\" is not a whole number of at least 1 (see vantor-sim sweep "
         "--help)\n"},
        {{"sweep", "x.toml", "--emit", "e", "--array-max", "many"},
         "vantor-sim: --array-max: \"many\" is not a whole number of at least 1 (see vantor-sim sweep "
         "--help)\n"},
    };
    for (const WordCase &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const vantor_test::CommandResult r = vantor_test::RunSim(c.args);
        // A program that cannot be executed gives 127 and one killed by a signal 128 plus its
        // number, so 2 also rules out both.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
