// The bundled scenarios through the vantor-sim command: the overheat pass, the list command,
// the bundled scripts, the report of a named scenario, and the errors before anything flies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/list.h"
#include "sim/simulation.h"
#include "tests/common/module_lines.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"
#include "tests/mission/report_files.h"

namespace fs = std::filesystem;
namespace run = vantor::run;
using vantor::sim::Simulation;

namespace {

// Root of the tree the scenarios are read from. The tests use it to copy or alter bundled files
// and to load a saved state in process, and the list test also passes it as --root so that the
// command and the in-process lookup describe the same tree.
const fs::path kRoot = VANTOR_TEST_ROOT;

using mission_test::EventRow;
using mission_test::Events;
using mission_test::Find;
using vantor_test::PngSize;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using Result = vantor_test::CommandResult;

TEST(BundledScenarios, OverheatEndsWithTheProbeFailed)
{
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("mission-overheat-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Result r = RunSim({"run", "Vantor/Overheat", "--quiet", "--save", (dir / "end.scn").string()});
    // Losing the probe is an outcome of the flight, not an error of the command, so the status is
    // still 0; the refused commands further down give 2.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ""); // no report without --out
    // As saved (loading turns a stored failure into one pending again).
    const std::string text = ReadFile(dir / "end.scn");
    // The key with its two leading spaces and one trailing space is 7 characters, so the values
    // start at at + 7. With the key at 100 and the line's end at 140, the cut takes 140 - 100 - 7
    // = 33 characters, without the newline.
    const size_t at = text.find("  KROT ");
    ASSERT_NE(at, std::string::npos) << text;
    const auto krot = vantor_test::LineRecord<vantor::probe::ModeLine>(
        text.substr(at + 7, text.find('\n', at) - at - 7), "KROT");
    EXPECT_EQ(krot.failure_status, vantor::probe::kFailed);
    EXPECT_GT(krot.bus_temp, 573);                                  // the bus overheated
    EXPECT_NE(text.find("Date MJD 61102.0000"), std::string::npos); // the whole scripted pass
    fs::remove_all(dir);
}

TEST(BundledScenarios, ListShowsEveryScenarioWithItsDescription)
{
    const Result r = RunSim({"list", "--root", kRoot.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto &b : run::BundledScenarios(kRoot)) {
        EXPECT_NE(r.out.find(b.name + "  (script "), std::string::npos) << b.name;
        // Only the first line of a description is looked for. For a description of one line, find
        // gives npos and substr keeps the whole text.
        EXPECT_NE(r.out.find(b.description.substr(0, b.description.find('\n'))), std::string::npos) << b.name;
    }
    // The loop above would pass on an empty list, so the count is checked as well.
    EXPECT_EQ(run::BundledScenarios(kRoot).size(), 4u);
}

TEST(BundledScenarios, OnlyBundledScenariosBringTheirScript)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-script-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Bundled: the early design's script flies an hour.
    Result r = RunSim({"run", "Vantor/EarlyDesign", "--quiet", "--save", (dir / "a.scn").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    {
        Simulation a(kRoot);
        a.LoadScenario(dir / "a.scn");
        // An hour is 3600 / 86400 = 0.041667 days, so the saved date should be about 61050.041667,
        // within half a second.
        EXPECT_NEAR(a.Mjd(), 61050.0 + 3600.0 / 86400, 0.5 / 86400); // to within a step
    }
    // A copy elsewhere, with its script beside it, is flown without it: no commands, no frames.
    fs::copy_file(kRoot / "Scenarios/Vantor/EarlyDesign.scn", dir / "EarlyDesign.scn");
    // With the script present too, a refusal can only come from where the scenario lies, not from
    // a script that could not be found.
    fs::copy_file(kRoot / "Scenarios/Vantor/EarlyDesign.script", dir / "EarlyDesign.script");
    // Nothing to fly then: refused, nothing written.
    r = RunSim({"run", (dir / "EarlyDesign.scn").string(), "--quiet", "--save", (dir / "b.scn").string()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("vantor-sim: nothing to fly"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "b.scn"));
    fs::remove_all(dir);
}

TEST(BundledScenarios, ReportOfANamedScenarioOnlyWithOut)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-named-" + std::to_string(::getpid()));
    // The command has to create this folder itself; clearing it first keeps an older report from
    // satisfying the checks below.
    fs::remove_all(dir);
    const Result r = RunSim({"run", "Vantor/Overheat", "--hud-size", "320x240", "--out", dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("failure: bus overheated"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED"), std::string::npos);
    const std::vector<EventRow> rows = Events(dir);
    // Find returns a pointer into rows, so rows must stay alive and unchanged while failure is
    // used.
    const EventRow *failure = Find(rows, "Overheat", "failure: bus overheated");
    ASSERT_NE(failure, nullptr);
    EXPECT_GT(failure->value, 573);
    // The image is found by a part of its name, and the flag catches the case where the loop meets
    // no match and so checks no size.
    bool hud = false;
    for (const auto &e : fs::directory_iterator(dir / "Overheat" / "hud"))
        if (e.path().filename().string().find("failure") != std::string::npos) {
            hud = true;
            // The page keeps its size; the caption band grows the image.
            EXPECT_EQ(PngSize(e.path()), std::make_pair(320u, 240u + 24u));
        }
    EXPECT_TRUE(hud);
    fs::remove_all(dir);
}

TEST(BundledScenarios, MissingGnuplotIsAClearErrorBeforeAnythingIsFlown)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-nognuplot-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // This folder lies beside dir, not inside it, because creating it inside would also create
    // dir, which must not exist at the end.
    const fs::path empty = dir.string() + "-path";
    fs::create_directories(empty);
    vantor_test::CommandOptions no_gnuplot;
    // A PATH holding just an empty folder makes the gnuplot lookup fail even on a machine that has
    // it installed.
    no_gnuplot.env = {{"PATH", empty.string()}};
    const Result r = RunSim({"run", "--quiet", "--out", dir.string()}, no_gnuplot);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("gnuplot"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gnuplot-nox"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir));
    fs::remove_all(empty);
}

TEST(BundledScenarios, DefaultRunRejectsPerRunControls)
{
    // The first element spells out its type because the element type of the outer list cannot be
    // deduced from bare braces; the others then convert to it.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"run", "--until", "10"},
                                                 {"run", "--save", "x.scn"},
                                                 {"run", "--do", "1 key G"}}) {
        const Result r = RunSim(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_NE(r.err.find("needs a scenario"), std::string::npos) << r.err;
    }
}

TEST(BundledScenarios, ReportOfABadScenarioWritesNothing)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-bad-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string text = ReadFile(kRoot / "Scenarios" / "Vantor" / "Perihelion.scn");
    const size_t rpos = text.find("RPOS ");
    ASSERT_NE(rpos, std::string::npos);
    // Just the position line is replaced, up to its newline, so the rest of the scenario stays as
    // bundled and the nan is the one thing to refuse.
    text.replace(rpos, text.find('\n', rpos) - rpos, "RPOS nan 0 0");
    const fs::path bad = dir / "bad.scn";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(bad, std::ios::binary) << text;
    const fs::path report = dir / "report";

    const Result r = RunSim({"run", bad.string(), "--quiet", "--until", "10", "--out", report.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.scn:"), std::string::npos) << r.err;
    // The message has to quote the value text as written in the file, not a parsed number.
    EXPECT_NE(r.err.find("\"nan 0 0\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(report));

    // A report folder that is a file is refused before anything is flown.
    const fs::path file = dir / "file";
    std::ofstream(file) << "x";
    // The scenario here is the unaltered bundled one, so the refusal comes from --out alone.
    const Result f = RunSim({"run", "Vantor/Perihelion", "--quiet", "--out", file.string()});
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find("--out: \"" + file.string() + "\" is not a directory"), std::string::npos) << f.err;
    fs::remove_all(dir);
}

} // namespace
