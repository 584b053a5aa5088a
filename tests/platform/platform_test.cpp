// Our modules flown in the real simulator and in vantor-sim, case by case: every bundled
// scenario with its script, and short keyed cases for every key of each module, the release
// of the probe, the overheat failure and the wings near the Sun. Both saves of the end state
// are compared field by field; each case's tolerances say why they are what they are.
//
// The platform's tree is staged by `make platform` (build-platform/root); without it, or
// without Wine, every case is skipped, saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "stage/vantor_stage.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"
#include "tools/platform-compare/compare.h"

namespace {

namespace fs = std::filesystem;
using vantor::compare::Tolerances;

const fs::path kSource = VANTOR_SOURCE_DIR;
const fs::path kPlatformRoot = VANTOR_PLATFORM_ROOT;

// The platform keeps in a vessel's gravity only the bodies that pull with more than a
// millionth of the total (PlanetarySystem::ScanGFieldSources), while the Sun the vessel
// orbits moves under all of them: away from the planets the vessel misses the pull the Sun
// feels, up to the Sun's own acceleration about the barycentre (Jupiter's part is 2e-7 m/s^2).
// This host keeps every body.
constexpr double kTruncatedPull = 4e-7; // [m/s^2]

// What the platform's motor burn loses or gains against the rocket equation in a burn flown
// at `step` seconds: each step accelerates with its starting mass, and the step in which the
// tank runs dry burns at full thrust throughout. Both are at most the largest acceleration of
// the burn times the step, times (1 + ln(m0 / m1) / 2).
double BurnBound(double step_s)
{
    const StageParams &p = kStage;
    const double m0 = p.body.empty_mass + p.solid_max + p.rcs_max; // [kg] with the probe mounted
    const double m1 = m0 - p.solid_max;
    return p.main_thrust / m1 * step_s * (1 + std::log(m0 / m1) / 2);
}

struct FlightCase {
    const char *name;
    std::string scenario; // the scenario's text
    std::string script;   // the script's text
    double frame_s;       // [s]
    double end_s;         // [s] frames start while t < end_s
    double burn_end_s;    // [s] when a motor burn ended (0: none)
    double near_earth_s;  // [s] time flown within a few Earth radii
    const char *why;      // what the case shows
    // Why the two flights part ways, when they do: then the states are compared (modes,
    // sequences, the failure, the tanks), not the motion nor the heat that follows it.
    const char *parts_ways = nullptr;
    // A save of this host's own starts the flight: vantor-sim first flies the scenario this
    // long with `first_script` and saves, and both simulators fly on from that save.
    double saved_after_s = 0;
    std::string first_script;

    FlightCase(const char *name, std::string scenario, std::string script, double frame_s, double end_s,
               double burn_end_s, double near_earth_s, const char *why, const char *parts_ways = nullptr,
               double saved_after_s = 0, std::string first_script = "")
        : name(name), scenario(std::move(scenario)), script(std::move(script)), frame_s(frame_s),
          end_s(end_s), burn_end_s(burn_end_s), near_earth_s(near_earth_s), why(why), parts_ways(parts_ways),
          saved_after_s(saved_after_s), first_script(std::move(first_script))
    {
    }
};

void PrintTo(const FlightCase &c, std::ostream *out)
{
    *out << c.name;
}

// The probe fails and tumbles under its vent. The platform burns a thruster's last step whole,
// however little propellant is left (Vessel::UpdateThrustForces), so its vent may spin the
// probe by one step more (0.8 deg/s at 0.02 s steps, as much again at 2 s); the free tumble then
// parts ways in attitude and with it in the Sun's heat.
constexpr const char *kTumbles = "the vent's last step";
// The platform's burn differs from the rocket equation with the step (0.38 m/s at 0.02 s in
// the kick stage's burn), and the Venus flyby magnifies that ten-thousandfold: 1.2 million km
// and 3.9 km/s apart at the first perihelion.
constexpr const char *kFlybyMagnifies = "the burn's difference, magnified by the flyby";

std::string Exact(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A file of the bundled data (data/...).
std::string Data(const char *file)
{
    const std::string text = vantor_test::ReadFile(kSource / "data" / file);
    EXPECT_FALSE(text.empty()) << "no data/" << file;
    return text;
}

std::string Bundled(const char *file)
{
    return Data((std::string("Scenarios/Vantor/") + file).c_str());
}

// `text` with the vessel lines of `key` replaced by `line` (added before END when absent).
std::string WithLine(std::string text, const std::string &key, const std::string &line)
{
    const size_t at = text.find("  " + key + " ");
    if (at != std::string::npos) {
        const size_t end = text.find('\n', at);
        return text.replace(at, end - at, "  " + line);
    }
    const size_t end = text.find("\nEND\n");
    return text.insert(end + 1, "  " + line + "\n");
}

// The tolerances of a case: the fields of the modules as they come (their rules), positions
// and velocities within 1 cm and 0.1 mm/s per minute of flight, 20 cm per minute near the
// Earth (the platform has the Moon from ELP82 and the Earth from VSOP87, this host from
// ERFA), the platform's truncated gravity, and a burn's bound.
Tolerances TolerancesOf(const FlightCase &c)
{
    Tolerances tol;
    const double minutes = std::max(1.0, c.end_s / 60);
    const double t = c.end_s;
    tol.position_m = 0.01 * minutes + 0.2 * (c.near_earth_s / 60) + kTruncatedPull * t * t;
    tol.velocity_m_s = 1e-4 * minutes + 0.01 * (c.near_earth_s / 60) + 2 * kTruncatedPull * t;
    if (c.burn_end_s > 0) {
        const double dv = BurnBound(c.frame_s);
        tol.velocity_m_s += dv;
        tol.position_m += dv * (c.end_s - c.burn_end_s) + 0.5 * dv * (c.burn_end_s);
    }
    // Three decimals of a degree in the platform's save.
    tol.attitude_deg = 0.002;
    if (c.parts_ways != nullptr) {
        constexpr double kAny = 1e30;
        tol.position_m = tol.velocity_m_s = tol.attitude_deg = tol.rate_deg_s = tol.temperature_k = tol.turn =
            kAny;
    }
    return tol;
}

std::vector<FlightCase> Cases()
{
    const std::string probe = Bundled("Perihelion.scn");
    const std::string stowed = WithLine(WithLine(WithLine(probe, "SOLP", "SOLP 0 0.0000 0 0.0000 0 0.0000"),
                                                 "LDMA", "LDMA 0 0.0000 0 0.0000"),
                                        "KROT", "KROT 0 0 0 293.0000 500.0000");
    const std::string early = Bundled("EarlyDesign.scn");
    const std::string early_stowed =
        WithLine(WithLine(WithLine(early, "ANTS", "ANTS 0 0.0000 0 0.0000 0 0.0000"), "FPMA",
                          "FPMA 0 0.0000 0 0.0000"),
                 "KRTP", "KRTP 0 0 0 293.0000 500.0000");
    const std::string stage = Bundled("Mission.scn");
    return {
        {"Perihelion", probe, Bundled("Perihelion.script"), 0.02, 345600, 0, 0,
         "the bundled close pass, four days at 2 s steps"},
        {"OverheatToTheFailure", Bundled("Overheat.scn"), Bundled("Overheat.script"), 0.02, 7812, 0, 0,
         "the bundled pass without Sun pointing up to the frame before the bus fails"},
        {"OverheatToTheEnd", Bundled("Overheat.scn"), Bundled("Overheat.script"), 0.02, 345600, 0, 0,
         "the bus fails at 7814 s and the thrusters go: the platform survives it to the end", kTumbles},
        {"EarlyDesign", early, Bundled("EarlyDesign.script"), 0.02, 3600, 0, 0,
         "the early design's periscope and deployables for an hour"},
        {"MissionRelease", stage, Bundled("Mission.script"), 0.02, 600, 143.92, 600,
         "the kick stage's burn at perigee, the release and every deployment"},
        {"MissionWhole", stage, Bundled("Mission.script"), 0.02, 7603200, 143.92, 86400,
         "the whole leg to the first perihelion: every deployment holds, the probe stays healthy",
         kFlybyMagnifies},
        {"PointingLoss", Data("Sweeps/Vantor/PointingLoss.scn"), Data("Sweeps/Vantor/PointingLoss.script"),
         0.02, 5400, 0, 0, "the bundled sweep's base flight"},
        {"ProbeKeys", stowed, "1 key B\n80 key G\n95 key K\n110 key V\n", 0.02, 180, 0, 0,
         "Sun pointing, then the wings, the boom and antennas, the cover"},
        {"ProbeWingsTurnBackAndResume", probe, "5 key G\n15 key G\n30 key G\n60 key G\n", 0.02, 120, 0, 0,
         "G on deployed wings turns them back; again resumes tracking; then retract and deploy"},
        {"ProbeKillRotationAndWheels",
         WithLine(WithLine(probe, "VROT", "VROT 3.000000 -2.000000 1.000000"), "KROT",
                  "KROT 0 0 0 293.0000 920.0000"),
         "1 key SHIFT+NUMPAD5\n20 hold SHIFT+NUMPAD8 2\n24 hold SHIFT+NUMPAD2 1\n26 hold SHIFT+NUMPAD1 2\n"
         "30 hold SHIFT+NUMPAD3 1\n33 hold SHIFT+NUMPAD6 2\n37 hold SHIFT+NUMPAD4 1\n45 key SHIFT+NUMPAD5\n",
         0.02, 60, 0, 0, "kill-rotation damps a tumble, the wheels turn the probe about each axis"},
        {"EarlyKeys", early_stowed, "1 key G\n2 key K\n5 key V\n40 key V\n60 key B\n", 0.02, 300, 0, 0,
         "the early design's HGA, boom, FPI arm and antennas, the periscope raised and lowered"},
        {"StageReleasesTheProbe", WithLine(stage, "ENST", "ENST 2 0"),
         "1 key J\n1 focus VantorCraft\n1 key B\n", 0.02, 120, 0, 120,
         "J makes the probe a vessel of its own, 0.3 m/s ahead of the stage"},
        {"OverheatInFlight",
         WithLine(WithLine(probe, "AROT", "AROT 90.000000 0.000000 0.000000"), "KROT",
                  "KROT 0 0 0 572.9000 900.0000"),
         "", 0.02, 60, 0, 0, "the bus passes 573 K, the probe vents and loses its thrusters", kTumbles},
        {"FailedStateReloaded", WithLine(probe, "KROT", "KROT 1 0 0 600.0000 900.0000"), "", 0.02, 60, 0, 0,
         "a saved failed probe applies its failure again in the first step", kTumbles},
        {"FromThisHostsSave", stowed, "5 key K\n", 0.02, 60, 0, 0,
         "a scenario this host saved mid-deployment (wings deploying, Sun pointing on) flies on there",
         nullptr, 30, "1 key B\n2 key G\n"},
        {"WingsTrackTheSunNear005Au",
         WithLine(Data("Sweeps/Vantor/PointingLoss.scn"), "VROT", "VROT 0.500000 0.000000 0.000000"),
         "2 key G\n", 0.02, 120, 0, 0,
         "the wings deploy and track the Sun while the probe turns about its x axis"},
    };
}

class Platform : public ::testing::TestWithParam<FlightCase> {};

TEST_P(Platform, FliesAsThisHostDoes)
{
    const FlightCase &c = GetParam();
    if (!fs::is_regular_file(kPlatformRoot / "Orbiter.exe"))
        GTEST_SKIP() << "no platform tree at " << kPlatformRoot
                     << ": make platform builds it (the kit, Wine and MinGW-w64; see the README)";
    const fs::path dir = vantor_test::FreshTestDir("vantor_platform_");
    vantor_test::WriteFile(dir / "case.scn", c.scenario);
    if (c.saved_after_s > 0) {
        vantor_test::WriteFile(dir / "first.script", c.first_script);
        const vantor_test::CommandResult first =
            vantor_test::RunSim({"run", (dir / "case.scn").string(), "--script",
                                 (dir / "first.script").string(), "--frame", Exact(c.frame_s), "--until",
                                 Exact(c.saved_after_s), "--save", (dir / "case.scn").string(), "--quiet"});
        ASSERT_EQ(first.status, 0) << first.err;
    }
    vantor_test::WriteFile(dir / "case.script", c.script);
    const std::string end = Exact(c.end_s), frame = Exact(c.frame_s);

    const vantor_test::CommandResult platform = vantor_test::RunCommand(
        {(kSource / "platform" / "fly.sh").string(), kPlatformRoot.string(), (dir / "platform").string(),
         (dir / "case.scn").string(), (dir / "case.script").string(), frame, end});
    ASSERT_EQ(platform.status, 0) << platform.err << vantor_test::ReadFile(dir / "platform" / "platform.out");
    const std::string log = vantor_test::ReadFile(dir / "platform" / "Orbiter.log");
    EXPECT_EQ(log.find("vantor_driver: error"), std::string::npos) << log;

    const vantor_test::CommandResult ours = vantor_test::RunSim(
        {"run", (dir / "case.scn").string(), "--script", (dir / "case.script").string(), "--frame", frame,
         "--until", end, "--save", (dir / "ours.scn").string(), "--quiet"});
    ASSERT_EQ(ours.status, 0) << ours.err;

    const auto a = vantor::compare::ReadSaved(vantor_test::ReadFile(dir / "ours.scn"), "ours.scn");
    const auto b =
        vantor::compare::ReadSaved(vantor_test::ReadFile(dir / "platform" / "final.scn"), "final.scn");
    const std::vector<vantor::compare::Difference> d = vantor::compare::Compare(a, b, TolerancesOf(c));
    // Every difference at all, for the record (ctest -V): the README's table comes from these.
    Tolerances none;
    none.position_m = none.velocity_m_s = none.attitude_deg = none.rate_deg_s = none.propellant =
        none.fraction = none.turn = none.temperature_k = none.mjd_d = 0;
    std::cout << c.name << ", all that differs:\n"
              << vantor::compare::Report(vantor::compare::Compare(a, b, none));
    // And the platform's save loads here as it is.
    const vantor_test::CommandResult back =
        vantor_test::RunSim({"run", (dir / "platform" / "final.scn").string(), "--steps", "0", "--save",
                             (dir / "back.scn").string(), "--quiet"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "") << "the platform's own save loads without a word";
    EXPECT_TRUE(d.empty()) << c.why
                           << (c.parts_ways ? " (compared are the states, the motion parts ways: " : "")
                           << (c.parts_ways ? c.parts_ways : "") << (c.parts_ways ? ")" : "") << ":\n"
                           << vantor::compare::Report(d);
    if (d.empty()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Flights, Platform, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
