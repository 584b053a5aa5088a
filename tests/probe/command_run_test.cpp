// Whole runs of the probe with the vantor-sim command: a scripted flight to a Sun-pointed,
// fully deployed probe whose saved scenario reloads to the same state, an overheating
// probe, and the HUD page with live values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/common/csv.h"
#include "tests/probe/probe_test_util.h"

namespace fs = std::filesystem;
using probe_test::kAU;
using namespace vantor::craft;
using vantor::probe::kFailed;
using vantor::probe::kHealthy;
using vantor::probe::ModeLine;
using vantor_test::LineRecord;
using vantor_test::ReadFile;

namespace {

// Gives each test a scratch directory of its own. The simulator runs as a separate process, so
// scenarios, scripts and results all pass through files there.
class ProbeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name plus process id keeps tests that run at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() /
               ("vantor_probe_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Clearing comes before creating, so files left by an earlier run under the same name
        // cannot be taken for this run's output.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path At(const std::string &name) const { return dir_ / name; }

    void Write(const std::string &name, const std::string &text) const
    {
        vantor_test::WriteFile(At(name), text);
    }

    // Returns the command's exit code, or -1 if it did not exit normally, for example when a
    // signal ended it. The arguments go through the shell, so callers put their own quotes round
    // paths. Error output lands in stderr.txt, which each run overwrites, so a failure message
    // must read it before the next run.
    int Run(const std::string &args) const
    {
        const std::string cmd = "'" + std::string(VANTOR_SIM_EXE) + "' run --root '" + VANTOR_TEST_ROOT +
                                "' --quiet " + args + " 2>'" + At("stderr.txt").string() + "'";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path dir_;
};

std::string Line(const std::string &text, const std::string &key)
{
    std::istringstream in(text);
    // The 3 counts the two leading spaces and the one after the key: for SOLP the rest starts at
    // character 7.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  " + key + " ", 0) == 0) return line.substr(key.size() + 3);
    return "<none>";
}

TEST_F(ProbeRun, ScriptedFlightToAPointedDeployedProbeReloadsUnchanged)
{
    probe_test::ProbeBlock b;
    // The distance is sqrt(0.18^2 + 0.24^2) = 0.3 AU, which is also the extension expected of the
    // panels below.
    b.rpos = {0.18 * kAU, 0.0, -0.24 * kAU}; // 0.3 AU
    b.arot = {30, -60, 120};
    Write("probe.scn", probe_test::Scenario(b));
    Write("fly.txt", "# Point at the Sun, then deploy everything.\n0 key B\n1 key G\n1 key K\n1 key V\n");
    ASSERT_EQ(Run("'" + At("probe.scn").string() + "' --script '" + At("fly.txt").string() +
                  "' --until 300 --save '" + At("out.scn").string() + "' --hud '" + At("hud.txt").string() +
                  "'"),
              0)
        << ReadFile(At("stderr.txt"));
    const std::string out = ReadFile(At("out.scn"));
    const auto solp = LineRecord<SolpLine>(Line(out, "SOLP"), "SOLP");
    EXPECT_EQ(solp.panel_status, kPanelDeployed); // to the extension of 0.3 AU
    EXPECT_EQ(solp.panel_proc, 0.3);
    EXPECT_EQ(solp.boom_status, kOut);
    EXPECT_EQ(solp.boom_proc, 1);
    EXPECT_EQ(LineRecord<LdmaLine>(Line(out, "LDMA"), "LDMA"),
              (LdmaLine{.cover_status = kOut, .cover_proc = 1, .antenna_status = kOut, .antenna_proc = 1}));
    const auto krot = LineRecord<ModeLine>(Line(out, "KROT"), "KROT");
    EXPECT_EQ(krot.failure_status, kHealthy);
    EXPECT_EQ(krot.killrot_active, 0);
    EXPECT_EQ(krot.sunpoint_active, 1);
    EXPECT_EQ(Line(out, "VROT"), "<none>") << out; // held, not turning: no line, as at rest

    const std::string hud = ReadFile(At("hud.txt"));
    EXPECT_NE(hud.find("\tAuto Sun Pointing Active\n"), std::string::npos) << hud;
    // Flux falls with the square of the distance: 15333 * 0.3^2 is about 1380 W/m² at 1 AU.
    EXPECT_NE(hud.find("\tSolar Flux 15333 W/m\xC2\xB2\n"), std::string::npos) << hud; // UTF-8 in the listing
    // With the panels out, the key's label offers the opposite move.
    EXPECT_NE(hud.find("\tG = Retract Solar Panels\n"), std::string::npos) << hud;

    // Loading and saving again gives the same text.
    ASSERT_EQ(Run("'" + At("out.scn").string() + "' --steps 0 --save '" + At("again.scn").string() + "'"), 0)
        << ReadFile(At("stderr.txt"));
    // No steps are run in between, so any difference would come from loading or saving alone.
    EXPECT_EQ(ReadFile(At("again.scn")), out);
}

TEST_F(ProbeRun, SideOnAt005AuTheProbeOverheatsWithinAnHour)
{
    probe_test::ProbeBlock b;
    b.rpos = {0.0, 0.0, -0.05 * kAU};
    b.arot = {0, 90, 0}; // the Sun on the local +x side
    Write("hot.scn", probe_test::Scenario(b));
    ASSERT_EQ(Run("'" + At("hot.scn").string() + "' --until 3600 --every 10 --telemetry '" +
                  At("tele").string() + "' --save '" + At("out.scn").string() + "' --hud '" +
                  At("hud.png").string() + "'"),
              0)
        << ReadFile(At("stderr.txt"));
    const std::string out = ReadFile(At("out.scn"));
    const auto krot = LineRecord<ModeLine>(Line(out, "KROT"), "KROT");
    EXPECT_EQ(krot.failure_status, kFailed);
    // The failure leaves both attitude modes off.
    EXPECT_EQ(krot.killrot_active, 0);
    EXPECT_EQ(krot.sunpoint_active, 0);
    EXPECT_EQ(Line(out, "PRPLEVEL"), "<none>") << out; // vented: an empty tank goes unsaid
    EXPECT_GT(fs::file_size(At("hud.png")), 1000u);

    // The failure shows in the telemetry's KROT_1 column before the hour is out.
    const auto rows = vantor_test::CsvRecords(ReadFile(At("tele/Probe.csv")));
    // The header is read from rows[0], so an empty file has to stop the test here.
    ASSERT_FALSE(rows.empty());
    const int krot1 = vantor_test::CsvColumn(rows[0], "KROT_1");
    // The column number indexes every row below, so a missing column must end the test; the
    // message shows the start of the file with its header.
    ASSERT_GE(krot1, 0) << ReadFile(At("tele/Probe.csv")).substr(0, 400);
    // Stays -1 if no row shows a failure, so the check for a time above 0 rejects both a probe
    // that never failed and one that had failed from the start.
    double failed_at = -1;
    // Row 0 is the header, and column 0 holds the time. The loop ends at the first failed row, so
    // later ones cannot overwrite the time.
    for (std::size_t i = 1; i < rows.size() && failed_at < 0; ++i)
        if (rows[i].at(krot1) == "1") failed_at = std::stod(rows[i].at(0));
    EXPECT_GT(failed_at, 0.0);
    EXPECT_LT(failed_at, 3600.0);
}

} // namespace
