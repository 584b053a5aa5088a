// The vantor-sim command end to end: command timing, errors, telemetry and determinism,
// observed through the recorder vessel's log and the files the command writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/csv.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;

namespace {

using vantor_test::CsvRecords;
using vantor_test::Lines;
using vantor_test::ReadFile;
using vantor_test::WriteFile;

// The recorder ship on an orbit around the Sun, without rotation and with a full tank, which is
// 100 kg in the recorder. The bad-input test searches this text for the RPOS values and the class
// name and replaces them by length, so a change here has to be made there too.
const char kScenario[] = "BEGIN_DESC\nRecorder vessel for the command tests\nEND_DESC\n"
                         "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0000000000\nEND_ENVIRONMENT\n"
                         "BEGIN_FOCUS\n  Ship Rec\nEND_FOCUS\n"
                         "BEGIN_SHIPS\nRec:CliRecorder\n  STATUS Orbiting Sun\n"
                         "  RPOS 200000000000.000 0.000 0.000\n  RVEL 0.0000 0.0000 25000.0000\n"
                         "  AROT 0.000000 0.000000 0.000000\n  VROT 0.000000 0.000000 0.000000\n"
                         "  PRPLEVEL 0:1.000000\nEND\nEND_SHIPS\n";

struct Result {
    int status;
    std::string err;
    std::vector<std::string> log; // what the recorder vessels saw
};

// A scratch directory with the recorder scenario; "@" in arguments stands for it.
class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vantor_test::FreshTestDir("vantor_cli_");
        WriteFile(dir / "rec.scn", kScenario);
    }

    std::string At(const std::string &arg) const
    {
        // Replaces each @ wherever it stands, so "@/rec.scn" becomes the scratch directory
        // followed by /rec.scn. An argument therefore cannot carry a literal @.
        std::string out;
        for (char c : arg)
            out += c == '@' ? dir.string() : std::string(1, c);
        return out;
    }

    // vantor-sim run <scenario> --root <recorder root> --quiet <args>
    Result Run(const std::vector<std::string> &args, const std::string &scenario = "@/rec.scn") const
    {
        const fs::path log = dir / "recorder.log";
        // The recorder opens its log for appending, so the old file has to go, or lines of an
        // earlier run would count for this one.
        fs::remove(log);
        std::vector<std::string> full = {"run", At(scenario), "--root", CLI_TEST_ROOT, "--quiet"};
        for (const std::string &a : args)
            full.push_back(At(a));
        vantor_test::CommandOptions o;
        // The recorder writes nothing unless this variable names a file.
        o.env = {{"VANTOR_CLI_LOG", log.string()}};
        const vantor_test::CommandResult r = vantor_test::RunSim(full, o);
        return {r.status, r.err, Lines(ReadFile(log))};
    }

    fs::path dir;
};

// Expected recorder lines.
std::string Frame(double t, const std::string &held = "", double dt = 0.02, const std::string &vessel = "Rec")
{
    char buf[128];
    // Must match the line the recorder writes in clbkPreStep character for character. Three
    // decimals hide the rounding of summed times: a frame at 0.19999999999999998 s prints as
    // 0.200.
    std::snprintf(buf, sizeof buf, "frame %.3f dt=%.3f %s held=%s", t, dt, vessel.c_str(), held.c_str());
    return buf;
}
// The state lists the held key codes in rising order, joined by +, because the recorder scans the
// keyboard array from 0 to 255. SHIFT+CTRL+NUMPAD5 therefore shows as 0x1D+0x2A+0x4C, whatever the
// order in the command.
std::string KeyDown(double t, unsigned code, const std::string &state)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "key %.3f 0x%02X down state=%s", t, code, state.c_str());
    return buf;
}
std::string KeyUp(double t, unsigned code)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "key %.3f 0x%02X up", t, code);
    return buf;
}
// What the keyboard state holds at the up event is the host's business; keep the event.
std::vector<std::string> WithoutUpState(std::vector<std::string> log)
{
    for (std::string &line : log)
        if (line.starts_with("key ") && line.find(" up state=") != std::string::npos)
            line.erase(line.find(" state="));
    return log;
}
std::vector<std::string> Frames(int first, int last) // frames first..last of 0.02 s
{
    // Both ends count: Frames(0, 2) gives the frames that start at 0, 0.02 and 0.04 s, after which
    // the time is 0.06 s. Starts are products here, not running sums, which makes no difference at
    // three decimals.
    std::vector<std::string> lines;
    for (int k = first; k <= last; ++k)
        lines.push_back(Frame(0.02 * k));
    return lines;
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct TimingCase {
    const char *what;
    std::vector<std::string> args;
    std::string script; // written to @/timing.script and passed first when not empty
    std::vector<std::string> expected;
};

TEST_F(Command, CommandsRunBetweenFramesInTheirOrder)
{
    // A command waits for the first frame boundary that reaches its time. With --until 0.05 the
    // third frame ends at 0.06 s, so the key due at 0.055 still runs and the one at 0.07 does not.
    // After warp 2 a frame advances 0.04 s, so the frame at 0.02 is followed by one at 0.06. In
    // the overlapping holds, A is held until 0.06 by its first hold and B until 0.08 by its
    // second, which leaves only B at 0.06.
    const TimingCase cases[] = {
        {"without --steps or --until the last command ends the run, after the last frame",
         {"--do", "0.06 key J"},
         "",
         Join({Frames(0, 2), {KeyDown(0.06, 0x24, "0x24"), KeyUp(0.06, 0x24)}})},
        // Ten frames of 0.02 s sum to 0.19999999999999998 s.
        {"a command at 0.2 s meets the frame that starts after ten 0.02 s frames",
         {"--steps", "12", "--do", "0.2 key A"},
         "",
         Join({Frames(0, 9), {KeyDown(0.2, 0x1E, "0x1E"), KeyUp(0.2, 0x1E)}, Frames(10, 11)})},
        {"--until 0.2 runs exactly ten 0.02 s frames", {"--until", "0.2"}, "", Frames(0, 9)},
        {"time order; due together: script lines, then --do options, each in the order given",
         {"--steps", "3", "--do", "0.04 key A", "--do", "0.02 key D"},
         "0.04 key B\n# a comment\n\n0.02 key C\n",
         Join({Frames(0, 0),
               {KeyDown(0.02, 0x2E, "0x2E"), KeyUp(0.02, 0x2E), KeyDown(0.02, 0x20, "0x20"),
                KeyUp(0.02, 0x20)},
               Frames(1, 1),
               {KeyDown(0.04, 0x30, "0x30"), KeyUp(0.04, 0x30), KeyDown(0.04, 0x1E, "0x1E"),
                KeyUp(0.04, 0x1E)},
               Frames(2, 2)})},
        {"modifiers are held in the keyboard state and get no events",
         {"--steps", "1", "--do", "0 key SHIFT+CTRL+NUMPAD5"},
         "",
         {KeyDown(0, 0x4C, "0x1D+0x2A+0x4C"), KeyUp(0, 0x4C), Frame(0)}},
        {"hold: the frames that start in [T, T+SEC) see the keys held",
         {"--steps", "5", "--do", "0.02 hold RSHIFT+NUMPAD8 0.04"},
         "",
         {Frame(0), Frame(0.02, "0x36+0x48"), Frame(0.04, "0x36+0x48"), Frame(0.06), Frame(0.08)}},
        {"overlapping holds: a key stays held while any hold of it is in force",
         {"--steps", "5", "--do", "0 hold A 0.06", "--do", "0.02 hold A+B 0.02", "--do", "0.02 hold B 0.06"},
         "",
         {Frame(0, "0x1E"), Frame(0.02, "0x1E+0x30"), Frame(0.04, "0x1E+0x30"), Frame(0.06, "0x30"),
          Frame(0.08)}},
        {"warp applies from the next frame",
         {"--steps", "3", "--do", "0.02 warp 2"},
         "",
         {Frame(0), Frame(0.02, "", 0.04), Frame(0.06, "", 0.04)}},
        {"with --until, commands due by the end run after the last frame; later ones never",
         {"--until", "0.05", "--do", "0.055 key 0x1E", "--do", "0.07 key B"},
         "",
         Join({Frames(0, 2), {KeyDown(0.06, 0x1E, "0x1E"), KeyUp(0.06, 0x1E)}})},
        {"--steps 0 runs the commands due at the start and no frame",
         {"--steps", "0", "--do", "0 key A", "--do", "0.02 key B"},
         "",
         {KeyDown(0, 0x1E, "0x1E"), KeyUp(0, 0x1E)}},
        {"focus moves the keys; a vessel made by a key takes part in the next frame",
         {"--steps", "2", "--do", "0 key N", "--do", "0.02 focus Child/1", "--do", "0.02 key A"},
         "",
         {KeyDown(0, 0x31, "0x31"), KeyUp(0, 0x31), Frame(0), Frame(0, "", 0.02, "Child/1"),
          KeyDown(0.02, 0x1E, "0x1E"), KeyUp(0.02, 0x1E), Frame(0.02), Frame(0.02, "", 0.02, "Child/1")}},
    };
    for (const TimingCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        if (!c.script.empty()) {
            WriteFile(dir / "timing.script", c.script);
            // Goes in front of the case's own options; Run expands the @ in the path. The file is
            // overwritten by the next case that has a script.
            args.insert(args.begin(), {"--script", "@/timing.script"});
        }
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(WithoutUpState(r.log), c.expected);
    }
}

TEST_F(Command, StepsZeroLoadsThenSaves)
{
    const Result first = Run({"--steps", "0", "--save", "@/first.scn"});
    ASSERT_EQ(first.status, 0) << first.err;
    // With no frame and no key event the recorder logs nothing, though the ship is still loaded
    // and saved.
    EXPECT_TRUE(first.log.empty());
    const std::string saved = ReadFile(dir / "first.scn");
    EXPECT_NE(saved.find("RPOS 200000000000.000 0.000 0.000"), std::string::npos) << saved;
    // The count is written by the recorder's clbkSaveState, so this shows that the module's own
    // lines reach the saved file.
    EXPECT_NE(saved.find("FRMS 0"), std::string::npos) << saved;

    // Loads the saved file and saves it again: the text must not drift. The recorder has no code
    // to read FRMS or KEYS back, and needs none here, because its counts start at 0 and no frame
    // or key changes them.
    const Result again = Run({"--steps", "0", "--save", "@/again.scn"}, "@/first.scn");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(dir / "again.scn"), saved);
}

struct BadInputCase {
    const char *what;
    std::vector<std::string> args;
    std::string expected; // part of the message
    std::string scenario = "@/rec.scn";
    bool writes_telemetry = false; // fails only while running, after the telemetry began
};

TEST_F(Command, BadInputExitsWithStatus2AndWritesNothing)
{
    WriteFile(dir / "bad.script", "0 key A\n# fine\n0.5 thrust SIDEWAYS 1\n");
    std::string bad_line = kScenario;
    // 33 is the length of the RPOS text searched for, and 15 below is that of Rec:CliRecorder. If
    // a search found nothing, replace would throw std::out_of_range and the test would fail.
    bad_line.replace(bad_line.find("RPOS 200000000000.000 0.000 0.000"), 33, "RPOS 1 2");
    WriteFile(dir / "badline.scn", bad_line);
    std::string bad_class = kScenario;
    bad_class.replace(bad_class.find("Rec:CliRecorder"), 15, "Rec:NoSuchClass");
    WriteFile(dir / "badclass.scn", bad_class);

    // Several bad commands are set for 1 s, yet their runs get --until 0.1 below: they must be
    // refused although they would never fall due. An unknown focus vessel differs, since vessels
    // can be made during a run; it fails at 0.02 s, when telemetry has already begun.
    const BadInputCase cases[] = {
        {"unknown command", {"--do", "1 kye A"}, "\"kye\""},
        {"unknown key name", {"--do", "1 key SHIFT+FOO"}, "\"FOO\""},
        {"key code out of range", {"--do", "1 key 0x100"}, "\"0x100\""},
        {"only modifiers to press", {"--do", "1 key SHIFT"}, "\"SHIFT\""},
        {"unknown option", {"--bogus"}, "--bogus"},
        {"--steps with --until", {"--steps", "3", "--until", "1"}, "--until"},
        {"zero frame", {"--frame", "0"}, "--frame"},
        {"frame not a number", {"--frame", "nan"}, "--frame"},
        {"negative warp", {"--warp", "-1"}, "--warp"},
        {"warp command of zero", {"--do", "1 warp 0"}, "\"0\""},
        {"malformed script line names file, line and value",
         {"--script", "@/bad.script"},
         "bad.script:3: unknown thruster group \"SIDEWAYS\""},
        {"thrust level above 1", {"--do", "0 thrust MAIN 2"}, "\"2\""},
        {"HUD file of no known kind", {"--do", "0 hud @/hud.bmp"}, "hud.bmp"},
        {"no such scenario", {}, "NoSuchScenario", "NoSuchScenario"},
        {"no such scenario file: every place looked names the file once",
         {},
         "looked for \"Gone.scn\", \"" CLI_TEST_ROOT "/Scenarios/Gone.scn\"\n",
         "Gone.scn"},
        {"malformed scenario line", {}, "badline.scn", "@/badline.scn"},
        {"unknown vessel class", {}, "NoSuchClass", "@/badclass.scn"},
        {"focus on a vessel that does not exist",
         {"--do", "0.02 focus Nobody"},
         "\"Nobody\"",
         "@/rec.scn",
         true},
    };
    for (const BadInputCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier case may have left, so that finding tel afterwards tells
        // something about this case.
        fs::remove_all(dir / "tel");
        std::vector<std::string> args = c.args;
        const auto has = [&](const char *a) { return std::find(args.begin(), args.end(), a) != args.end(); };
        // A case that sets its own length keeps it, as the pair of --steps with --until needs; the
        // others end at 0.1 s.
        if (!has("--steps") && !has("--until")) args.insert(args.end(), {"--until", "0.1"});
        // Asks for a save, a HUD file and telemetry in each case, so that their absence means the
        // error came before they were written.
        args.insert(args.end(), {"--save", "@/out.scn", "--hud", "@/out.txt", "--telemetry", "@/tel"});
        const Result r = Run(args, c.scenario);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.scn"));
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
        if (!c.writes_telemetry) {
            EXPECT_FALSE(fs::exists(dir / "tel"));
        }
    }
}

TEST_F(Command, TelemetryHasOneFilePerVesselAndRowsAtTheCadence)
{
    // Twelve frames of 0.02 s; the child appears before the frame at 0.06 s.
    const Result r = Run({"--steps", "12", "--telemetry", "@/tel", "--every", "0.1", "--do",
                          "0 thrust MAIN 1", "--do", "0.05 key N"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::directory_iterator(dir / "tel") == fs::directory_iterator(), false);
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(dir / "tel"))
        files.push_back(e.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    // The slash in Child/1 would separate directories in a path, so the file name has an
    // underscore in its place.
    EXPECT_EQ(files, (std::vector<std::string>{"Child_1.csv", "Rec.csv"}));

    // The last three columns come from the recorder's own saved lines: FRMS has one value and KEYS
    // two, numbered from 1.
    const std::string header = "t_s,mjd,ref,x_m,y_m,z_m,vx_m_s,vy_m_s,vz_m_s,alpha_rad,beta_rad,gamma_rad,wx_"
                               "rad_s,wy_rad_s,wz_rad_s,"
                               "mass_kg,propellant_kg,sun_distance_au,speed_m_s,FRMS_1,KEYS_1,KEYS_2";
    struct Expected {
        const char *file;
        std::vector<double> t;    // [s]
        std::vector<int> frames;  // FRMS_1 at each row
        std::vector<double> keys; // KEYS_2 at each row
    };
    // The key N due at 0.05 s runs at 0.06, after three frames. By 0.1 s Rec has run five frames
    // and counted one key, so KEYS_2 is 1 * 0.5. The child gets its first row when it appears, off
    // the 0.1 s grid; by 0.1 it has run the frames at 0.06 and 0.08, and by 0.2 five more. Twelve
    // frames end at 0.24 s, before another row is due.
    const Expected expected[] = {
        {"Rec.csv", {0, 0.1, 0.2}, {0, 5, 10}, {0, 0.5, 0.5}},
        {"Child_1.csv", {0.06, 0.1, 0.2}, {0, 2, 7}, {0, 0, 0}},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.file);
        const auto rows = CsvRecords(ReadFile(dir / "tel" / e.file));
        ASSERT_EQ(rows.size(), e.t.size() + 1);
        // Taking one character more than the header includes the line end, so an added column
        // would fail.
        EXPECT_EQ(ReadFile(dir / "tel" / e.file).substr(0, header.size() + 1), header + "\n");
        double last_propellant = 101; // [kg]
        for (size_t i = 0; i < e.t.size(); ++i) {
            const auto &row = rows[i + 1];
            // Nineteen fixed columns and three from the recorder. The check is fatal because the
            // code below indexes up to 21.
            ASSERT_EQ(row.size(), 22u);
            EXPECT_NEAR(std::stod(row[0]), e.t[i], 1e-9);
            // The date resolves the cadence: within 1e-10 days (9 us).
            EXPECT_NEAR(std::stod(row[1]), 60000.0 + e.t[i] / 86400.0, 1.5e-10);
            EXPECT_EQ(row[2], "Sun");
            // Relative to the Sun, which is the reference here: the position's length and the speed.
            const double x = std::stod(row[3]), y = std::stod(row[4]), z = std::stod(row[5]);
            EXPECT_NEAR(std::stod(row[17]), std::sqrt(x * x + y * y + z * z) / vantor::sim::kAu, 1e-9);
            const double vx = std::stod(row[6]), vy = std::stod(row[7]), vz = std::stod(row[8]);
            EXPECT_NEAR(std::stod(row[18]), std::sqrt(vx * vx + vy * vy + vz * vz), 1e-3);
            EXPECT_EQ(std::stoi(row[19]), e.frames[i]);
            EXPECT_EQ(std::stod(row[21]), e.keys[i]);
            const double mass = std::stod(row[15]), propellant = std::stod(row[16]); // [kg]
            // 1000 kg is the recorder's empty mass. Full thrust of 2000 N at 4000 m/s uses 0.5 kg
            // per second, so about 0.05 kg goes between rows 0.1 s apart.
            EXPECT_NEAR(mass, 1000.0 + propellant, 1e-6);
            // The child takes over the stage's engine level, as a released vessel does.
            if (i > 0) {
                EXPECT_LT(propellant, last_propellant);
            }
            last_propellant = propellant;
        }
    }
}

TEST_F(Command, SameInputsGiveIdenticalOutputs)
{
    WriteFile(dir / "run.script", "0 thrust MAIN 1\n0.1 key N\n0.3 save @/mid.scn\n0.4 hud @/mid.png\n");
    std::string script = ReadFile(dir / "run.script");
    // Run expands @ in arguments only, so the paths inside the script are expanded here, by
    // reading the file and writing it back.
    WriteFile(dir / "run.script", At(script));
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Each run has its own output directory, so an output path that found its way into a
        // compared file would show as a difference.
        const std::string out = "@/out" + std::to_string(run);
        fs::create_directories(At(out));
        const Result r = Run({"--until", "1", "--script", "@/run.script", "--telemetry", out + "/tel",
                              "--every", "0.1", "--save", out + "/end.scn", "--hud", out + "/end.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string all;
        for (const char *f : {"end.scn", "end.txt", "tel/Rec.csv", "tel/Child_1.csv"}) {
            ASSERT_TRUE(fs::exists(fs::path(At(out)) / f)) << f;
            all += std::string(f) + "\n" + ReadFile(fs::path(At(out)) / f);
        }
        // Both runs write mid.scn and mid.png to the same paths, so they are read here, before the
        // next run replaces them.
        all += ReadFile(dir / "mid.scn") + ReadFile(dir / "mid.png");
        outputs.push_back(all);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

} // namespace
