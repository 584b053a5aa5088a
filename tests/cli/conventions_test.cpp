// The command's conventions through the real command: exit statuses, messages, the summary on
// stdout, the step checks, the files it writes (temporaries, targets that are no files, long
// names, failed telemetry writes) and signals; and the report folder staged aside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/csv.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;
using vantor_test::CsvFields;
using vantor_test::Lines;
using vantor_test::ReadFile;
using vantor_test::WriteFile;

namespace {

// Runs vantor-sim on small scenarios and compares its exit status, both output streams and the
// files it leaves with what is expected. The Conventions fixture makes a directory for each test
// and puts this one-vessel scenario in it; Run flies that scenario with the test's arguments, and
// Others lists whatever else turned up there. Limits, signals and environment reach the command
// through an Options value. Tests that need other vessels write a scenario of their own, from the
// bundled Mission.scn or through ManyProbes, and call RunSim themselves.
const char kScenario[] = "BEGIN_DESC\nRecorder vessel for the convention tests\nEND_DESC\n"
                         "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0000000000\nEND_ENVIRONMENT\n"
                         "BEGIN_FOCUS\n  Ship Rec\nEND_FOCUS\n"
                         "BEGIN_SHIPS\nRec:CliRecorder\n  STATUS Orbiting Sun\n"
                         "  RPOS 200000000000.000 0.000 0.000\n  RVEL 0.0000 0.0000 25000.0000\n"
                         "  AROT 90.000000 0.000000 0.000000\n  VROT 0.000000 0.000000 0.000000\n"
                         "  PRPLEVEL 0:1.000000\nEND\nEND_SHIPS\n";

using vantor_test::RunSim;
using Result = vantor_test::CommandResult;
using Options = vantor_test::CommandOptions;

class Conventions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep tests that run at the same time out of
        // each other's files.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) /
              ("vantor_conv_" + std::to_string(::getpid()) + "_" + info->name());
        // Process ids come round again, so a killed run may have left a directory of this name,
        // and its files would show up in Others.
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteFile(dir / "rec.scn", kScenario);
    }
    void TearDown() override { fs::remove_all(dir); }

    // vantor-sim run rec.scn --root <recorder root> <args>; "@" stands for the directory.
    Result Run(std::vector<std::string> args, const Options &opt = {}) const
    {
        // args is a copy, so a caller can pass one vector to several runs. "@/s.script" becomes
        // the directory's path followed by /s.script. The search restarts at the front after each
        // replacement, so the directory's own path must hold no "@".
        for (std::string &a : args)
            for (size_t at; (at = a.find('@')) != std::string::npos;)
                a.replace(at, 1, dir.string());
        // The test's arguments follow the shared ones, so an empty list still names a scenario and
        // a root; the case with nothing to fly depends on that.
        std::vector<std::string> full = {"run", (dir / "rec.scn").string(), "--root", CLI_TEST_ROOT};
        full.insert(full.end(), args.begin(), args.end());
        return RunSim(full, opt);
    }

    // Every entry of the directory but those named.
    std::vector<std::string> Others(const std::vector<std::string> &known) const
    {
        // The iterator does not descend into folders but does return names with a leading dot, so
        // hidden temporaries are reported. A known name that does not exist is no error, which
        // lets one list serve runs that make different files.
        std::vector<std::string> others;
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
        }
        return others;
    }

    fs::path dir;
};

// One row of the table below. args may use "@" as in Run, and a script, when the row has one, is
// written to s.script before the run.
struct StatusCase {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string message; // part of stderr
    std::string script = "";
};

TEST_F(Conventions, ExitStatusAndMessageOfEachKindOfInput)
{
    // The FIFO has no reader, so a plain blocking open for writing would hang; the row that saves
    // onto it expects a refusal instead.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The step is frame times warp. 1e300 times 1e308 overflows a double to infinity, and 1e-200
    // times 1e-200 underflows to zero. Near MJD 60000 neighbouring doubles are 2^-37 day apart,
    // about 6.3e-7 s, so adding 1e-9 s leaves the date unchanged; at t = 1e9 s they are 2^-23 s
    // apart, about 1.2e-7 s, and the time stands still as well. A warp of 1e7 takes more than a
    // day per step once the frame is longer than 0.00864 s.
    const StatusCase cases[] = {
        {"a step above a day",
         {"--frame", "1e100", "--steps", "3"},
         2,
         "--frame 1e+100 with --warp 1: the step"},
        {"a step that is not finite",
         {"--frame", "1e300", "--warp", "1e308", "--steps", "1"},
         2,
         "not a finite"},
        {"a step too short to count",
         {"--frame", "1e-200", "--warp", "1e-200", "--until", "1"},
         2,
         "too short"},
        {"a step lost in the rounding of the date",
         {"--frame", "1e-9", "--until", "1"},
         2,
         "rounding of the date"},
        {"a step lost in the rounding of the time it reaches",
         {"--frame", "1e-9", "--until", "1e9"},
         2,
         "rounding of the time at t = 1000000000 s"},
        {"a warp command's step",
         {"--until", "1", "--do", "0.5 warp 1e10"},
         2,
         "--do \"0.5 warp 1e10\": the step"},
        {"a script's warp command names its line",
         {"--until", "1", "--script", "@/s.script"},
         2,
         "s.script:2: \"0.5 warp 1e7\": the step",
         "0 key A\n0.5 warp 1e7\n"},
        {"a save onto a device", {"--steps", "1", "--save", "/dev/full"}, 2, "not a regular file"},
        {"a save onto a FIFO", {"--steps", "1", "--save", "@/fifo"}, 2, "not a regular file"},
        {"a save onto a directory", {"--steps", "1", "--save", "@"}, 2, "is a directory"},
        {"a save command onto a device",
         {"--until", "1", "--do", "0.5 save /dev/null"},
         2,
         "not a regular file"},
        {"nothing to fly", {}, 2, "vantor-sim: nothing to fly"},
        // sysfs takes no new folders, not even from root.
        {"a telemetry folder that cannot be made",
         {"--steps", "1", "--telemetry", "/sys/vantor-none/tel"},
         2,
         "--telemetry: cannot make directory"},
        {"a report folder that cannot be made",
         {"--steps", "1", "--no-plots", "--out", "/sys/vantor-none/report"},
         2,
         "--out: cannot make directory"},
        {"the parser's own message", {"--until", "abc"}, 2, "vantor-sim: Could not convert: --until = abc"},
        {"--do takes one value",
         {"--do", "5 key B", "6 key G"},
         2,
         "vantor-sim: The following argument was not expected: 6 key G"},
        {"a command that fails while it runs", {"--do", "0.04 focus Nobody"}, 2, "\"Nobody\""},
        {"a state that is not finite ends the run",
         {"--until", "1", "--do", "0.1 key X", "--save", "@/old.scn"},
         1,
         "vessel \"Rec\": its angular velocity is not finite at t = 0.12 s"},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.script.empty()) WriteFile(dir / "s.script", c.script);
        WriteFile(dir / "old.scn", "an older scenario\n");
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // As the very start of stderr, the prefix also rules out a library's message printed ahead
        // of the command's own.
        EXPECT_TRUE(r.err.starts_with("vantor-sim: ")) << r.err;
        EXPECT_EQ(r.out, "");
        // This matters for the last row: its run gets as far as t = 0.12 s before it fails, and
        // its --save onto this file must then not happen.
        EXPECT_EQ(ReadFile(dir / "old.scn"), "an older scenario\n");
        // The known names are files the test made itself, so anything else was left by the
        // command.
        EXPECT_EQ(Others({"rec.scn", "fifo", "old.scn", "s.script"}), std::vector<std::string>{});
    }
}

TEST_F(Conventions, VersionAndHelp)
{
    Result r = RunSim({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(VANTOR_VERSION) + "\n");
    r = RunSim({"run", "--help"});
    EXPECT_EQ(r.status, 0);
    // The placeholder must not be followed by "...", which would promise several values after one
    // --do. The parser refuses those, as the table above checks, and the help's example repeats
    // the option instead.
    EXPECT_NE(r.out.find("--do \"T COMMAND ARGS\" "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("--do \"T COMMAND ARGS\" ..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--do \"5 key B\" --do \"6 key G\""), std::string::npos) << r.out;
}

TEST_F(Conventions, NamedRunSaysWhatItFlewAndWroteUnlessQuiet)
{
    WriteFile(dir / "warp.script", "0.04 warp 2\n0.1 warp 3\n");
    Result r =
        Run({"--until", "0.2", "--warp", "1", "--script", "@/warp.script", "--do", "0.2 key A", "--save",
             "@/end.scn", "--telemetry", "@/tel", "--hud", "@/end.png", "--hud-size", "320x200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("vantor-sim: flew " + (dir / "rec.scn").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" to t = 0.2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scenario " + (dir / "end.scn").string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("telemetry in " + (dir / "tel").string()), std::string::npos) << r.out;
    // The script's warp overrides --warp: said once, for the first.
    EXPECT_NE(r.err.find("warp.script:1: \"0.04 warp 2\" overrides --warp 1"), std::string::npos) << r.err;
    // Searching again from one past the first hit must find nothing. Were the word missing
    // altogether, npos + 1 would wrap to 0 and this check would pass too, so it counts only
    // together with the one above.
    EXPECT_EQ(r.err.find("overrides", r.err.find("overrides") + 1), std::string::npos) << r.err;
    // --hud FILE.png is exactly the page.
    const std::string png = ReadFile(dir / "end.png");
    // The numbers read below end at byte 23, so a shorter file has to stop the test before it is
    // indexed.
    ASSERT_GT(png.size(), 24u);
    // Reads a big-endian 32-bit number, the byte order of PNG. The casts keep a high byte from
    // being sign-extended: the height 200 ends in the byte 0xC8, which as a signed char would be
    // -56.
    auto be = [&](size_t i) {
        return (unsigned(static_cast<unsigned char>(png[i])) << 24) |
               (unsigned(static_cast<unsigned char>(png[i + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(png[i + 2])) << 8) |
               unsigned(static_cast<unsigned char>(png[i + 3]));
    };
    // The 8-byte signature, the 4-byte chunk length and the 4-byte type IHDR come first, so the
    // width is at offset 16 and the height at 20.
    EXPECT_EQ(be(16), 320u);
    EXPECT_EQ(be(20), 200u);

    r = Run({"--until", "0.2", "--quiet", "--save", "@/end.scn"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(Conventions, AShortenedRunsUnrunLinesAreOneNoteUnlessQuiet)
{
    WriteFile(dir / "s.script", "0.02 key A\n5 key B\n6 key C\n");
    Result r = Run({"--until", "0.1", "--script", "@/s.script"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of stderr is compared. The count covers both late commands, the first is quoted
    // with its file and line, and the rest are only a number: 2 less the one quoted.
    EXPECT_EQ(r.err, "vantor-sim: note: 2 commands due after the run ended at t = 0.1 s were not run: " +
                         (dir / "s.script").string() + ":2: \"5 key B\" and 1 more\n");
    r = Run({"--until", "0.1", "--script", "@/s.script", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // A bundled scenario shortened: its script's last line, quietly.
    r = RunSim({"run", "Vantor/Perihelion", "--root", VANTOR_TEST_ROOT, "--until", "10", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Conventions, TelemetryColumnsCarryTheirUnits)
{
    const Result r = Run({"--steps", "1", "--telemetry", "@/tel", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(ReadFile(dir / "tel" / "Rec.csv"));
    // This guards lines[1], as the check on the field count guards f[18].
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> f = CsvFields(lines[1]);
    ASSERT_GE(f.size(), 19u);
    EXPECT_EQ(f[1], "60000.0000000000");
    EXPECT_NEAR(std::stod(f[9]), 1.5707963267948966, 1e-11); // AROT 90 deg, in rad
    // RPOS and RVEL each have a single nonzero component, so the expected numbers can be read off
    // the scenario: 2e11 divided by kAu, and 25000 unscaled.
    EXPECT_NEAR(std::stod(f[17]), 200000000000.0 / vantor::sim::kAu, 1e-11);
    EXPECT_NEAR(std::stod(f[18]), 25000, 1e-6);
}

TEST_F(Conventions, AFileNameNearTheLengthLimitStillSaves)
{
    // File systems on Linux commonly allow 255 bytes for a name. With 250 taken, a temporary named
    // after its target has room for 5 more, and a longer name would fail to open.
    const std::string name = std::string(246, 'n') + ".scn"; // 250 characters
    const Result r = Run(
        {"--steps", "1", "--quiet", "--save", "@/" + name, "--hud", "@/" + std::string(246, 'h') + ".png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / name).find("END_SHIPS"), std::string::npos);
    EXPECT_EQ(Others({"rec.scn", name, std::string(246, 'h') + ".png"}), std::vector<std::string>{});
}

TEST_F(Conventions, FailedWritesLeaveNoTemporaryAndTelemetryEndsOnAWholeRow)
{
    WriteFile(dir / "old.scn", std::string(4096, 'x'));
    Options small;
    // kScenario alone is over 256 characters, so a saved scenario of this vessel does not fit. The
    // limit is passed with the command's run, not set for the test's own writing above.
    small.file_size_limit = 256;
    // The save fails beyond the limit: exit 1, the old file kept, no temporary.
    Result r = Run({"--steps", "2", "--quiet", "--save", "@/old.scn", "--hud", "@/h.png"}, small);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadFile(dir / "old.scn"), std::string(4096, 'x'));
    // h.png is not among the known names, so the HUD page must be missing as well.
    EXPECT_EQ(Others({"rec.scn", "old.scn"}), std::vector<std::string>{});

    // The telemetry fails in the frame that crosses the limit, not after the run.
    small.file_size_limit = 3000;
    // A row every 0.02 s over 1000 s would make 50 000 rows, so 3000 bytes are used up early in
    // the run.
    r = Run({"--until", "1000", "--every", "0.02", "--quiet", "--telemetry", "@/tel", "--save", "@/old.scn"},
            small);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("vantor-sim: --telemetry: cannot write"), std::string::npos) << r.err;
    const std::string csv = ReadFile(dir / "tel" / "Rec.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_LE(csv.size(), 3000u);
    // No part of a row may remain at the limit: the file ends in a newline, and each line has as
    // many fields as the first.
    EXPECT_EQ(csv.back(), '\n');
    const std::vector<std::string> lines = Lines(csv);
    for (const std::string &line : lines)
        EXPECT_EQ(CsvFields(line).size(), CsvFields(lines[0]).size()) << line;
    // The run failed before its end, so the final --save must not have touched the old file.
    EXPECT_EQ(ReadFile(dir / "old.scn"), std::string(4096, 'x'));
}

// save_on_interrupt both adds --save-on-interrupt to the run and tells whether int.scn must exist
// afterwards.
struct SignalCase {
    int signal;
    bool save_on_interrupt;
};

TEST_F(Conventions, ASignalStopsBetweenFramesAndExitsWith128PlusN)
{
    for (const SignalCase c : {SignalCase{SIGINT, false}, SignalCase{SIGTERM, true}}) {
        SCOPED_TRACE(c.signal);
        // Both rounds share the directory. With Rec.csv left from the first, the flying check
        // below would hold before the second run had started, and the signal could come too early.
        fs::remove_all(dir / "tel");
        fs::remove(dir / "int.scn");
        Options opt;
        opt.signal = c.signal;
        opt.flying = [&] { return fs::exists(dir / "tel" / "Rec.csv"); };
        opt.signal_after = std::chrono::milliseconds(200);
        std::vector<std::string> args = {"--until",     "1e7",   "--every", "0.02",     "--quiet",
                                         "--telemetry", "@/tel", "--save",  "@/end.scn"};
        if (c.save_on_interrupt) args.insert(args.end(), {"--save-on-interrupt", "@/int.scn"});
        const Result r = Run(args, opt);
        // SIGINT is 2 and SIGTERM 15, which gives 130 and 143, the statuses a shell reports for
        // these signals.
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        EXPECT_NE(r.err.find(c.signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"),
                  std::string::npos)
            << r.err;
        // --save belongs to a run that reaches its end; an interrupted one leaves a scenario only
        // where --save-on-interrupt names one.
        EXPECT_FALSE(fs::exists(dir / "end.scn"));
        EXPECT_EQ(fs::exists(dir / "int.scn"), c.save_on_interrupt);
        if (c.save_on_interrupt) {
            EXPECT_NE(ReadFile(dir / "int.scn").find("END_SHIPS"), std::string::npos);
        }
        const std::string csv = ReadFile(dir / "tel" / "Rec.csv");
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv.back(), '\n');
        EXPECT_EQ(Others({"rec.scn", "tel", "int.scn"}), std::vector<std::string>{});
    }
}

TEST_F(Conventions, AReportIsStagedAsideAndReplacesOnlyAnEarlierReport)
{
    const std::vector<std::string> report = {"--until",    "0.1",     "--quiet", "--no-plots",
                                             "--hud-size", "160x120", "--out",   "@/report"};
    Result r = Run(report);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file(dir / "report" / "summary.txt"));
    // A stale file of an earlier run goes with the report it belonged to.
    WriteFile(dir / "report" / "stale.txt", "from an older run");
    // This run finds the first one's report at --out and has to replace the folder as a whole;
    // merging into it would keep stale.txt.
    r = Run(report);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "report" / "stale.txt"));
    EXPECT_TRUE(fs::is_regular_file(dir / "report" / "rec" / "final.scn"));
    EXPECT_EQ(Others({"rec.scn", "report"}), std::vector<std::string>{});

    // Interrupted: the previous report stays as it was, nothing staged is left.
    const std::string summary = ReadFile(dir / "report" / "summary.txt");
    Options opt;
    opt.signal = SIGTERM;
    // The staging folder appears beside the target under a name starting with ".vantor-". Looking
    // for it ties the signal to a report in progress and not to the start of the program.
    opt.flying = [&] {
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with(".vantor-")) return true;
        return false;
    };
    opt.signal_after = std::chrono::milliseconds(200);
    r = Run({"--until", "1e7", "--quiet", "--no-plots", "--hud-size", "160x120", "--out", "@/report"}, opt);
    EXPECT_EQ(r.status, 143) << r.err;
    EXPECT_NE(r.err.find("the previous report in"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "report" / "summary.txt"), summary);
    EXPECT_EQ(Others({"rec.scn", "report"}), std::vector<std::string>{});

    // A folder of the user's is not a report: refused, left alone.
    fs::create_directories(dir / "mine");
    WriteFile(dir / "mine" / "notes.txt", "mine");
    r = Run({"--until", "0.1", "--quiet", "--no-plots", "--out", "@/mine"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("is not a report"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "mine" / "notes.txt"), "mine");
    // A default-constructed directory_iterator is the end, so equality would mean that the folder
    // had been emptied.
    EXPECT_EQ(fs::directory_iterator(dir / "mine") == fs::directory_iterator(), false);

    // Without gnuplot the default asks for it or for --no-plots; --no-plots needs none.
    const fs::path empty = dir / "empty-path";
    fs::create_directories(empty);
    Options no_gnuplot;
    // A PATH of one empty folder hides gnuplot even where it is installed. Both runs below use it,
    // so --no-plots alone makes the difference between them.
    no_gnuplot.env = {{"PATH", empty.string()}};
    r = Run({"--until", "0.1", "--quiet", "--out", "@/report2"}, no_gnuplot);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--no-plots"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "report2"));
    r = Run({"--until", "0.1", "--quiet", "--no-plots", "--out", "@/report2"}, no_gnuplot);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "report2" / "events.csv"));
}

TEST_F(Conventions, EveryCsvQuotesAFieldThatNeedsIt)
{
    // The kick stage under a name with a comma and quotes: its events and telemetry.
    std::string text = ReadFile(fs::path(VANTOR_TEST_ROOT) / "Scenarios" / "Vantor" / "Mission.scn");
    // Each occurrence is renamed, so references to the vessel elsewhere in the text still match.
    // The loop ends because the replacement does not contain "Stage" itself.
    for (size_t at; (at = text.find("Stage")) != std::string::npos;)
        text.replace(at, 5, "Pro,be \"1\"");
    WriteFile(dir / "named.scn", text);
    const Result r = RunSim({"run", (dir / "named.scn").string(), "--root", VANTOR_TEST_ROOT, "--until", "1",
                             "--do", "0 thrust MAIN 1", "--quiet", "--no-plots", "--hud-size", "160x120",
                             "--out", (dir / "report").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> events = Lines(ReadFile(dir / "report" / "events.csv"));
    ASSERT_GE(events.size(), 2u);
    // leg, t_s, mjd, then the quoted vessel name, the event, and no value and no unit.
    EXPECT_TRUE(events[1].starts_with("named,0.02,")) << events[1];
    // A CSV field with a comma or a quote is wrapped in quotes and its own quotes are doubled, so
    // Pro,be "1" is written as "Pro,be ""1""".
    EXPECT_TRUE(events[1].ends_with(",\"Pro,be \"\"1\"\"\",motor lit,,")) << events[1];
}

} // namespace

namespace {

// The probe's pass with `count` copies of the probe, named P0, P1, ...
std::string ManyProbes(int count)
{
    const std::string pass = ReadFile(fs::path(VANTOR_TEST_ROOT) / "Scenarios" / "Vantor" / "Perihelion.scn");
    // 12 is the length of "BEGIN_SHIPS\n", so begin is the first character of the vessel's name.
    // Everything from there to END_SHIPS is repeated as one block, which presumes a single vessel
    // in the file.
    const size_t begin = pass.find("BEGIN_SHIPS\n") + 12, end = pass.find("END_SHIPS");
    const std::string block = pass.substr(begin, end - begin);
    // The name ends at the colon, so the rest of the block starts with that colon, and "P0" put in
    // front of it makes a complete entry again. The copies differ in nothing but the name.
    const std::string name = block.substr(0, block.find(':'));
    std::string text = pass.substr(0, begin);
    for (int i = 0; i < count; ++i)
        text += "P" + std::to_string(i) + block.substr(name.size());
    text += "END_SHIPS\n";
    // The original name is no longer among the vessels, so the focus moves to the first copy; 5 is
    // the length of "Ship ".
    const size_t focus = text.find("Ship " + name);
    if (focus != std::string::npos) text.replace(focus, 5 + name.size(), "Ship P0");
    return text;
}

} // namespace

TEST_F(Conventions, AWarpAtWhichTheThermalModelStopsIsSaidOnceAndInTheReport)
{
    WriteFile(dir / "two.scn", ManyProbes(2));
    const std::vector<std::string> args = {
        "run",    (dir / "two.scn").string(), "--root", VANTOR_TEST_ROOT, "--warp", "20000", "--steps", "3",
        "--quiet"};
    Result r = RunSim(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both vessels belong in one warning; the second search below fails if each got its own.
    const std::string warning =
        "vantor-sim: warning: at time acceleration 20000 (10001 and above) the thermal model "
        "of P0, P1 does not run";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("warning", r.err.find("warning") + 1), std::string::npos) << r.err;

    // Below the limit nothing is said.
    std::vector<std::string> slow = args;
    // Element 5 is the value after --warp, and 10000 is the last whole number below the 10001 that
    // the warning states.
    slow[5] = "10000";
    r = RunSim(slow);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // A probe the kick stage releases at such a warp is as much concerned.
    fs::copy_file(fs::path(VANTOR_TEST_ROOT) / "Scenarios" / "Vantor" / "Mission.scn", dir / "stage.scn");
    r = RunSim({"run", (dir / "stage.scn").string(), "--root", VANTOR_TEST_ROOT, "--warp", "20000", "--steps",
                "3", "--do", "0 key J", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The comparison is exact, so the released probe is the one vessel named and the kick stage
    // must not be listed.
    EXPECT_EQ(r.err, "vantor-sim: warning: at time acceleration 20000 (10001 and above) the thermal model of "
                     "VantorCraft does not run: its temperatures stay as they are\n");

    // args already contains --quiet, which must not take the note out of the report's summary.
    std::vector<std::string> report = args;
    report.insert(report.end(), {"--no-plots", "--hud-size", "160x120", "--out", (dir / "report").string()});
    r = RunSim(report);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "report" / "summary.txt").find("Note: at time acceleration 20000"),
              std::string::npos);
}

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves a huge range of addresses for its shadow memory, which a cap on the
// address space would not allow, so its builds leave this test out.
TEST_F(Conventions, RunningOutOfMemoryIsAClearMessageAndStatus1)
{
    // 100 000 probes: a few KB each now that their mesh is shared, far beyond the cap below.
    WriteFile(dir / "many.scn", ManyProbes(100000));
    Options capped;
    // 150 shifted by 20 bits is 157 286 400 bytes, about 1570 for each of the 100 000 probes even
    // if the program itself took nothing.
    capped.address_space_limit = 150l << 20;
    const Result r = RunSim({"run", (dir / "many.scn").string(), "--root", VANTOR_TEST_ROOT, "--steps", "1",
                             "--quiet", "--save", (dir / "many-end.scn").string()},
                            capped);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantor-sim: out of memory\n");
    EXPECT_FALSE(fs::exists(dir / "many-end.scn"));
}
#endif
