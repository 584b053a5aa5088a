// Scenario files through the real host and the test module: the round trip, what the
// module is handed, and the input errors a person must be told about.
#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/sim/sim_test_util.h"

namespace vantor::sim::testing {
namespace {

// Feeds scenario text to a Simulation and checks the state it builds, the text it saves, the
// warnings it sends and the errors it throws. Each case gets its own Simulation, so nothing
// carries over from one to the next. What the vessel module was handed is seen indirectly, through
// the TEST and CNTS lines it writes back. Bad input is tested in two ways: tolerated lines must
// reach the warning sink, while fatal ones must throw an Error whose message is matched in part.
const char *const kScenario = R"(BEGIN_DESC
Two test vessels, one near the Earth.
END_DESC

BEGIN_ENVIRONMENT
  System Sol
  Date MJD 60310.5
END_ENVIRONMENT

BEGIN_FOCUS
  Ship Beta
END_FOCUS

BEGIN_CAMERA
  TARGET Beta
  MODE Extern
END_CAMERA

BEGIN_SHIPS
Alpha:VantorTest/probe
  STATUS Orbiting Sun
  RPOS 149597870700.000 0.000 1000.500
  RVEL 0.0000 0.0000 29784.6900
  AROT 10.000000 -20.000000 30.000000
  VROT 0.100000 0.000000 -0.200000
  PRPLEVEL 0:0.750000
  THLEVEL 1:0.250000
  TEST 4 2.5000
  ANIM 1.0000 0.7500 0.2500
END
Beta:VantorTest/probe
  STATUS Orbiting Earth
  RPOS 7000000.000 0.000 0.000
  RVEL 0.0000 0.0000 7546.0500
END
END_SHIPS
)";

// Saves, loads that save in a second host and saves again. Comparing the two saves, rather than
// the first with kScenario, lets the host normalise its input once, such as 60310.5 becoming
// 60310.5000000000; after that the text must no longer change.
TEST(Scenario, LoadSaveLoadSaveGivesIdenticalText)
{
    std::string first, second;
    {
        Simulation sim(kRoot);
        sim.LoadScenarioText(kScenario, "round.scn");
        EXPECT_EQ(sim.Focus(), "Beta");
        EXPECT_DOUBLE_EQ(sim.Mjd(), 60310.5);
        first = sim.SaveScenarioText();
    }
    {
        // The first host is gone by now, so what the second knows comes from the text alone. The
        // module does not parse its own CNTS line on loading; it comes out equal because both
        // hosts ran the same callbacks.
        Simulation sim(kRoot);
        sim.LoadScenarioText(first, "round2.scn");
        second = sim.SaveScenarioText();
    }
    EXPECT_EQ(first, second);
    // The host's lines in their formats, the module's after them, unknown sections kept.
    EXPECT_NE(first.find("  Date MJD 60310.5000000000\n"), std::string::npos) << first;
    // One contiguous match fixes the order as well as the formats: host lines first, then the
    // module's. NAVFREQ is absent from Alpha's input yet expected here, and ANIM is read by the
    // module but not written back.
    EXPECT_NE(
        first.find("Alpha:VantorTest/probe\n  STATUS Orbiting Sun\n  RPOS 149597870700.000 0.000 1000.500\n"
                   "  RVEL 0.0000 0.0000 29784.6900\n  AROT 10.000000 -20.000000 30.000000\n"
                   "  VROT 0.100000 0.000000 -0.200000\n  PRPLEVEL 0:0.750000\n  THLEVEL 1:0.250000\n"
                   "  NAVFREQ 0 0\n  TEST 4 2.5000\n"),
        std::string::npos)
        << first;
    // Read without PRPLEVEL, at rest: the tank is empty, and neither line is written.
    EXPECT_NE(first.find("  STATUS Orbiting Earth\n  RPOS 7000000.000 0.000 0.000\n  RVEL 0.0000 0.0000 "
                         "7546.0500\n  AROT 0.000000 0.000000 0.000000\n  NAVFREQ 0 0\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("BEGIN_CAMERA\n  TARGET Beta\n  MODE Extern\nEND_CAMERA\n"), std::string::npos)
        << first;
    EXPECT_NE(first.find("BEGIN_DESC\nTwo test vessels, one near the Earth.\nEND_DESC\n"), std::string::npos);
    EXPECT_NE(first.find("BEGIN_FOCUS\n  Ship Beta\nEND_FOCUS\n"), std::string::npos);
}

// The real simulator loads a vessel's tanks empty but those PRPLEVEL names, and writes only
// the tanks that are not empty, VROT only while the vessel turns, and the radios' NAVFREQ; its
// own saves (with their URL description and camera) load here without a word, and ours there.
TEST(Scenario, TanksVrotAndRadiosAsTheRealSimulatorHasThem)
{
    struct Case {
        const char *what;
        const char *lines;       // the vessel's lines after RVEL
        double tank_kg;          // the test vessel's one tank (500 kg full) once loaded
        const char *saved_lines; // what follows RVEL in the save
    };
    // The tank holds 500 kg, so a level of 0.25 loads 0.25 * 500 = 125 kg and 1.0 loads all 500.
    // NAVFREQ is expected in each save, even as 0 0, whereas VROT and PRPLEVEL appear just where
    // they are not zero.
    const Case cases[] = {
        {"no PRPLEVEL: empty", "", 0, "  AROT 0.000000 0.000000 0.000000\n  NAVFREQ 0 0\n"},
        {"a fraction", "  PRPLEVEL 0:0.250000\n", 125,
         "  AROT 0.000000 0.000000 0.000000\n  PRPLEVEL 0:0.250000\n  NAVFREQ 0 0\n"},
        {"turning, radios tuned",
         "  VROT 0.000000 0.500000 0.000000\n  PRPLEVEL 0:1.000000\n  NAVFREQ 12 430\n", 500,
         "  AROT 0.000000 0.000000 0.000000\n  VROT 0.000000 0.500000 0.000000\n  PRPLEVEL 0:1.000000\n"
         "  NAVFREQ 12 430\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Simulation sim(kRoot);
        std::vector<std::string> warnings;
        sim.SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
        // As the real simulator saves at the end of a session.
        sim.LoadScenarioText(std::string("BEGIN_URLDESC\nCurrentState_img\nEND_URLDESC\n\nBEGIN_ENVIRONMENT\n"
                                         "  System Sol\n  Date MJD 60310.5000000000\nEND_ENVIRONMENT\n\n"
                                         "BEGIN_FOCUS\n  Ship A\nEND_FOCUS\n\nBEGIN_CAMERA\n  TARGET A\n"
                                         "  MODE Cockpit\n  FOV 50.00\nEND_CAMERA\n\nBEGIN_SHIPS\nA:") +
                                 kTestClass +
                                 "\n  STATUS Orbiting Sun\n  RPOS 149597870700.000 0.000 0.000\n" +
                                 "  RVEL 0.0000 0.0000 29784.6900\n" + c.lines + "END\nEND_SHIPS\n",
                             "platform.scn");
        // gtest evaluates the streamed part on failure alone, so front() is not called on an empty
        // list.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_DOUBLE_EQ(sim.Sample("A").propellant, c.tank_kg);
        const std::string saved = sim.SaveScenarioText();
        // The pattern starts at RVEL so that the expected lines must follow it directly; a stray
        // VROT or PRPLEVEL line between them would break the match.
        EXPECT_NE(saved.find(std::string("  RVEL 0.0000 0.0000 29784.6900\n") + c.saved_lines),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find("BEGIN_CAMERA\n  TARGET A\n"), std::string::npos) << saved;
    }
}

TEST(Scenario, SaveScenarioReplacesTheFileWholeAndLeavesNoTemporary)
{
    const auto dir = std::filesystem::temp_directory_path() / "vantor_host_save";
    // Clears what an aborted run may have left, since the file count below must start from an
    // empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "out.scn";
    {
        std::ofstream(file) << "old text that is longer than nothing\n";
    }
    Simulation sim(kRoot);
    sim.LoadScenarioText(kScenario);
    sim.SaveScenario(file);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), sim.SaveScenarioText());
    // Counts directory entries: 1 is out.scn itself, and a temporary file left beside it would
    // make 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(dir);
}

// The TEST line is indented with blanks and a tab, and the lines end in CR LF. The module compares
// the first four characters of what it gets with TEST, so its values arrive only if the indent was
// stripped.
TEST(Scenario, ModuleGetsLinesWithoutIndentOrLineEndAndUnknownLinesAreDroppedWithAWarning)
{
    Simulation sim(kRoot);
    std::vector<std::string> warnings;
    sim.SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim.LoadScenarioText(
        "BEGIN_SHIPS\r\nA:VantorTest/probe\r\n \t TEST 9 1.25\r\n  WHATEVER 1 2\r\nEND\r\nEND_SHIPS\r\n",
        "crlf.scn");
    bool found = false;
    for (const auto &[k, v] : sim.ModuleLines("A"))
        if (k == "TEST") found = (v == "9 1.2500");
    EXPECT_TRUE(found);
    ASSERT_EQ(warnings.size(), 1u);
    // WHATEVER is the fourth line: BEGIN_SHIPS, the vessel line and TEST come before it.
    EXPECT_NE(warnings[0].find("crlf.scn:4"), std::string::npos) << warnings[0];
    // The closing quote right after the 2 shows that the carriage return was removed.
    EXPECT_NE(warnings[0].find("WHATEVER 1 2\""), std::string::npos) << warnings[0];
    // The module saw each host line through ParseScenarioLineEx and the counts say
    // which callbacks ran: caps, load, post-creation once each.
    EXPECT_EQ(Counts(sim, "A"), (std::vector<int>{1, 1, 1, 0, 0, 0, 0}));
}

struct LoadErrorCase {
    const char *name;
    const char *ships;    // body of BEGIN_SHIPS
    const char *expected; // part of the message
};

const LoadErrorCase kLoadErrors[] = {
    {"rpos_two_numbers", "A:VantorTest/probe\n  RPOS 1 2\nEND\n",
     "bad.scn:3: RPOS needs three numbers, got \"1 2\""},
    {"rvel_word", "A:VantorTest/probe\n  RVEL 1 x 3\nEND\n",
     "bad.scn:3: RVEL needs three numbers, got \"1 x 3\""},
    {"status_body", "A:VantorTest/probe\n  STATUS Orbiting Pluto\nEND\n", "bad.scn:3: STATUS"},
    {"prplevel_tank", "A:VantorTest/probe\n  PRPLEVEL 3:0.5\nEND\n", "bad.scn:3: PRPLEVEL"},
    {"thlevel_pair", "A:VantorTest/probe\n  THLEVEL 0-0.5\nEND\n", "bad.scn:3: THLEVEL"},
    {"unknown_class", "A:NoSuchClass\nEND\n",
     "bad.scn:2: unknown vessel class \"NoSuchClass\": no Config/Vessels/NoSuchClass.cfg"},
    {"missing_module", "A:VantorTest/nomodule\nEND\n", "Modules/vantor_test_absent.so"},
    {"missing_mesh", "A:VantorTest/nomesh\nEND\n", "Meshes/VantorTest/missing.msh"},
    {"no_ovcinit", "A:VantorTest/noinit\nEND\n", "exports no ovcInit"},
    {"null_ovcinit", "A:VantorTest/nullinit\nEND\n",
     "ovcInit of Modules/vantor_test_nullinit.so returned null"},
    {"duplicate", "A:VantorTest/probe\nEND\nA:VantorTest/probe\nEND\n",
     "bad.scn:4: duplicate vessel name, got \"A\""},
    {"dotdot_class", "A:../../../etc/passwd\nEND\n", "not a relative name"},
    {"absolute_class", "A:/etc/passwd\nEND\n", "not a relative name"},
    {"module_escapes", "A:VantorTest/escape\nEND\n",
     "module name is not a relative name, got \"../../escape\""},
    {"no_class", "JustAName\nEND\n", "bad.scn:2: vessel line needs \"<name>:<class>\""},
    {"no_end", "A:VantorTest/probe\n  RPOS 0 0 0\n", "bad.scn:2: vessel block has no END"},
};

// The plain tests of this suite share its name; their fixture is gtest's own.
class Scenario : public ::testing::TestWithParam<LoadErrorCase> {};

// Loads one broken ships section and looks for the expected fragment in the Error. An exception of
// another type is not caught here and fails the test by itself.
TEST_P(Scenario, LoadErrorThrowsNamingFileLineAndValueAndCreatesNothing)
{
    const LoadErrorCase &c = GetParam();
    Simulation sim(kRoot);
    const std::string text = std::string("BEGIN_SHIPS\n") + c.ships + "END_SHIPS\n";
    try {
        sim.LoadScenarioText(text, "bad.scn");
        FAIL() << "no error for " << c.name;
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    // Holds for the duplicate row too, where a valid A came first: a failed load must take back
    // vessels it had already made.
    EXPECT_TRUE(sim.VesselNames().empty());
}

INSTANTIATE_TEST_SUITE_P(LoadErrors, Scenario, ::testing::ValuesIn(kLoadErrors),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Scenario, EnvironmentAndFocusErrorsNameTheLine)
{
    const std::pair<const char *, const char *> cases[] = {
        {"BEGIN_ENVIRONMENT\n  Date MJD soon\nEND_ENVIRONMENT\n",
         "env.scn:2: Date needs \"MJD <number>\", got \"Date MJD soon\""},
        {"BEGIN_ENVIRONMENT\n  System Alpha\nEND_ENVIRONMENT\n", "env.scn:2: only the system Sol"},
        {"BEGIN_FOCUS\n  Ship Nobody\nEND_FOCUS\n", "env.scn:2: focus names no vessel"},
        {"BEGIN_SHIPS\nA:VantorTest/probe\nEND\n", "env.scn:1: section has no END_SHIPS"},
    };
    for (const auto &[text, expected] : cases) {
        Simulation sim(kRoot);
        try {
            sim.LoadScenarioText(text, "env.scn");
            // ADD_FAILURE records the miss and goes on, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << text;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

// The same mistake is reported in two ways. The module-facing oapiCreateVessel must return null
// and leave one warning, while Simulation::CreateVessel, called from the host's side, must throw.
TEST(Scenario, RunTimeCreationOfAnUnknownClassWarnsAndReturnsNull)
{
    Simulation sim(kRoot);
    std::vector<std::string> warnings;
    sim.SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    const VESSELSTATUS vs = SunStatus({kAu, 0, 0}, {0, 0, 0});
    EXPECT_EQ(oapiCreateVessel("X", "Nope/none", vs), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Config/Vessels/Nope/none.cfg"), std::string::npos) << warnings[0];
    EXPECT_THROW(sim.CreateVessel("X", "Nope/none", vs), Error);
    EXPECT_TRUE(sim.VesselNames().empty());
}

} // namespace
} // namespace vantor::sim::testing

namespace vantor::sim::testing {
namespace {

// The date -1000000.5 must fail and -1000000 must pass, which pins the lower limit to within that
// half day. Accepted dates must also fly: four steps are run, and one position and one velocity
// component must still be finite.
TEST(Scenario, DateBeyondTheEphemeridesSpanIsRefusedAndTheSpanFliesFinite)
{
    struct Case {
        const char *mjd;
        bool accepted;
    };
    const Case cases[] = {
        {"60000310.5", false}, {"-1000000.5", false}, {"1000000", true}, {"-1000000", true}};
    for (const Case &c : cases) {
        Simulation sim(kRoot);
        const std::string text =
            std::string("BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD ") + c.mjd +
            "\nEND_ENVIRONMENT\nBEGIN_SHIPS\nA:VantorTest/probe\n  RPOS 74798935345 0 0\n"
            "  RVEL 0 0 42122\nEND\nEND_SHIPS\n";
        if (!c.accepted) {
            try {
                sim.LoadScenarioText(text, "date.scn");
                FAIL() << "no error for " << c.mjd;
            } catch (const Error &e) {
                EXPECT_NE(std::string(e.what()).find("date.scn:3: Date MJD must lie in"), std::string::npos)
                    << e.what();
            }
            EXPECT_TRUE(sim.VesselNames().empty());
            continue;
        }
        sim.LoadScenarioText(text, "date.scn");
        for (int i = 0; i < 4; ++i)
            sim.Step();
        const vantor::sim::VesselSample s = sim.Sample("A");
        EXPECT_TRUE(std::isfinite(s.pos.x) && std::isfinite(s.vel.z)) << c.mjd;
    }
}

} // namespace
} // namespace vantor::sim::testing
