// Saving through the real command: a save that fails leaves the scenario that was there and
// no temporary, and a save that succeeds replaces the old file whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"
#include "tests/robustness/stage_scenario.h"

namespace fs = std::filesystem;
using robustness_test::StageScenario;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using vantor_test::WriteFile;

namespace {

TEST(SafeSave, AFailedSaveLeavesTheOldScenarioAndNoTemporaryFile)
{
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "good.scn";
    WriteFile(scn, StageScenario("Date MJD 60000", "RVEL 0 0 29780"));
    // Longer than the limit below, so the old file is not merely a prefix of a new one.
    const std::string old_text(4096, 'x');
    WriteFile(dir / "out.scn", old_text);

    // Writes beyond 256 bytes fail: the scenario (well over 256 bytes) cannot be written.
    vantor_test::CommandOptions small;
    small.file_size_limit = 256;
    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "2", "--quiet",
                           "--save", (dir / "out.scn").string()},
                          small);

    // A write that fails while running: exit status 1.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("out.scn"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.scn"), old_text);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "good.scn" || e.path().filename() == "out.scn") << e.path();
    fs::remove_all(dir);
}

TEST(SafeSave, ASaveReplacesTheOldScenarioWhole)
{
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "good.scn";
    WriteFile(scn, StageScenario("Date MJD 60000", "RVEL 0 0 29780"));
    WriteFile(dir / "out.scn", std::string(100000, 'x'));

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "0", "--quiet",
                           "--save", (dir / "out.scn").string()});

    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = ReadFile(dir / "out.scn");
    EXPECT_EQ(saved.find('x' + std::string(10, 'x')), std::string::npos);
    EXPECT_NE(saved.find("  ENST 0 0\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 10), "END_SHIPS\n");
    fs::remove_all(dir);
}

} // namespace
