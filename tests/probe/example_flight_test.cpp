// The example flight the README shows: its `make run ARGS="..."` line, run as written by the
// real command from a folder that holds the examples, flies the probe to a Sun-pointed,
// fully deployed state and saves a scenario that reloads to the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "tests/probe/probe_test_util.h"

namespace fs = std::filesystem;
using namespace vantor::craft;
using vantor_test::ReadFile;

namespace {

const fs::path kSource = VANTOR_SOURCE_DIR;

// The ARGS of the README's example that flies examples/my-flight.scn, or empty.
std::string ReadmeExampleArgs()
{
    std::istringstream in(ReadFile(kSource / "README.md"));
    const std::string start = "make run ARGS=\"examples/my-flight.scn ";
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(start);
        if (at == std::string::npos) continue;
        const std::size_t open = at + start.size() - std::string("examples/my-flight.scn ").size();
        const std::size_t close = line.find('"', open);
        if (close != std::string::npos) return line.substr(open, close - open);
    }
    return "";
}

class ExampleFlight : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vantor_example_flight_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::create_directory_symlink(kSource / "examples", dir_ / "examples");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // vantor-sim run ARGS in the folder, as `make run` passes them; the exit status.
    int Run(const std::string &args) const
    {
        const std::string cmd = "cd '" + dir_.string() + "' && '" + std::string(VANTOR_SIM_EXE) + "' run " +
                                args + " >stdout.txt 2>stderr.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path dir_;
};

TEST_F(ExampleFlight, TheReadmeExampleFliesToAPointedDeployedProbe)
{
    const std::string args = ReadmeExampleArgs();
    ASSERT_FALSE(args.empty()) << "no make run ARGS=\"examples/my-flight.scn ...\" line in README.md";
    ASSERT_EQ(Run(args), 0) << args << "\n" << ReadFile(dir_ / "stderr.txt");

    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(ReadFile(dir_ / "end.scn"), "end.scn");
    const probe_test::Lines l = probe_test::Read(sim, "VantorCraft");
    EXPECT_EQ(l.solp.panel_status, kPanelDeployed); // wings deployed
    EXPECT_NEAR(l.solp.panel_proc, 0.7, 1e-4);      // drawn in to the Sun distance
    EXPECT_EQ(l.solp.boom_status, kOut);            // boom out
    // Cover open, antennas out; healthy and Sun pointing, both nodes held at 293 K.
    EXPECT_EQ(l.ldma, (vantor::craft::LdmaLine{
                          .cover_status = kOut, .cover_proc = 1, .antenna_status = kOut, .antenna_proc = 1}));
    EXPECT_EQ(l.krot, (vantor::probe::ModeLine{.failure_status = vantor::probe::kHealthy,
                                               .killrot_active = 0,
                                               .sunpoint_active = 1,
                                               .bus_temp = 293,
                                               .tps_temp = 293}));
    const vantor::sim::VesselSample s = sim.Sample("VantorCraft");
    EXPECT_NEAR(s.mjd, 61000.0 + 600.0 / 86400.0, 1e-6);
    // The heat shield (+z) faces the Sun: with R = Rx(a) Ry(b) Rz(g) the vessel's z axis
    // in global axes is (-sin b, sin a cos b, cos a cos b).
    const double a = s.arot.x * vantor_test::kDegree, b = s.arot.y * vantor_test::kDegree;
    const VECTOR3 z_axis{-std::sin(b), std::sin(a) * std::cos(b), std::cos(a) * std::cos(b)};
    const VECTOR3 to_sun = s.pos * (-1.0 / length(s.pos));
    EXPECT_GT(dotp(z_axis, to_sun), std::cos(0.5 * vantor_test::kDegree));

    // The saved flight reloads to the same text.
    ASSERT_EQ(Run("end.scn --steps 0 --save again.scn"), 0) << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(ReadFile(dir_ / "again.scn"), ReadFile(dir_ / "end.scn"));
}

} // namespace
