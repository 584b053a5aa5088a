// What the command leaves on disk when it is stopped or the disk fills up: no staging folder
// after a second signal or SIGHUP, a report's failure naming its own path and the real cause,
// a save onto a symbolic link written through to the link's file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/vantor_command.h"
#include "tests/common/vantor_mount.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;
using vantor_test::ReadFile;
using vantor_test::WriteFile;

namespace {

// Runs vantor-sim into signals, a full disk and symbolic links, then looks at what is left on
// disk. The Staging fixture gives each test a directory with this scenario, and Run flies it.
// Staged tells from the outside that a report has begun, which sets the moment for a signal, and
// Leftovers looks afterwards for anything still named ".vantor-". The full disk is a small tmpfs
// mounted inside the test's directory.
const char kScenario[] = "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0000000000\nEND_ENVIRONMENT\n"
                         "BEGIN_FOCUS\n  Ship Rec\nEND_FOCUS\n"
                         "BEGIN_SHIPS\nRec:CliRecorder\n  STATUS Orbiting Sun\n"
                         "  RPOS 200000000000.000 0.000 0.000\n  RVEL 0.0000 0.0000 25000.0000\n"
                         "  AROT 0.000000 0.000000 0.000000\n  VROT 0.000000 0.000000 0.000000\n"
                         "  PRPLEVEL 0:1.000000\nEND\nEND_SHIPS\n";

class Staging : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vantor_test::FreshTestDir("vantor_staging_");
        WriteFile(dir / "rec.scn", kScenario);
    }
    void TearDown() override
    {
        // A failed test keeps its directory so that the files can be examined.
        if (!HasFailure()) fs::remove_all(dir);
    }
    vantor_test::CommandResult Run(std::vector<std::string> args, const vantor_test::CommandOptions &opt = {})
    {
        args.insert(args.begin(), {"run", (dir / "rec.scn").string(), "--root", CLI_TEST_ROOT});
        return vantor_test::RunSim(args, opt);
    }
    // Hidden temporaries and staging folders of the command under `folder`.
    static std::vector<std::string> Leftovers(const fs::path &folder)
    {
        // The search goes into subfolders, unlike Staged, because a temporary may lie beside its
        // target deeper down, such as in runs/ for a save through a link.
        std::vector<std::string> left;
        for (const auto &e : fs::recursive_directory_iterator(folder))
            if (e.path().filename().string().starts_with(".vantor-")) left.push_back(e.path().string());
        return left;
    }
    bool Staged() const
    {
        // The top level is enough: the reports of the signal test go to a folder directly in dir,
        // and their staging folder is made next to it.
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with(".vantor-")) return true;
        return false;
    }
    fs::path dir;
};

struct StopCase {
    const char *what;
    int signal;
    bool twice;
    int status;
    const char *says; // on stderr, when the command had time to say it
};

TEST_F(Staging, AStoppedReportLeavesNoStagingFolderWhenStoppedTwiceOrByAHangUp)
{
    // The statuses are 128 plus the signal's number: 2 for SIGINT, 15 for SIGTERM and 1 for
    // SIGHUP. The rows stopped twice expect no message, as the second signal may cut it short.
    const StopCase cases[] = {
        {"SIGINT twice, the second while a HUD image is written", SIGINT, true, 130, nullptr},
        {"SIGTERM twice", SIGTERM, true, 143, nullptr},
        {"a hang-up, handled as SIGTERM", SIGHUP, false, 129, "vantor-sim: stopped by SIGHUP"},
    };
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.what);
        vantor_test::CommandOptions opt;
        opt.signal = c.signal;
        opt.flying = [&] { return Staged(); };
        opt.signal_after = std::chrono::milliseconds(100);
        if (c.twice) opt.again_after = std::chrono::milliseconds(50);
        // A large HUD page takes a while to write: the signals meet the report between frames.
        const auto r = Run({"--until", "1e7", "--quiet", "--no-plots", "--hud-size", "8000x6000", "--out",
                            (dir / "report").string()},
                           opt);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        // No row gets as far as a finished report, so --out must not exist, and the next row
        // starts without one.
        EXPECT_FALSE(fs::exists(dir / "report"));
    }
    // A named run without a report stops on a hang-up as on SIGTERM.
    vantor_test::CommandOptions hup;
    hup.signal = SIGHUP;
    // None of the runs above wrote telemetry, so this file can come only from the run about to be
    // stopped.
    hup.flying = [&] { return fs::exists(dir / "tel" / "Rec.csv"); };
    hup.signal_after = std::chrono::milliseconds(100);
    const auto r = Run({"--until", "1e7", "--quiet", "--telemetry", (dir / "tel").string()}, hup);
    EXPECT_EQ(r.status, 129) << r.err;
    EXPECT_NE(r.err.find("vantor-sim: stopped by SIGHUP at t = "), std::string::npos) << r.err;
}

TEST_F(Staging, AReportOnAFullDiskNamesItsOwnPathAndTheCause)
{
    vantor_test::Tmpfs disk(dir / "disk", "size=300k");
    // Where the file system cannot be mounted, the reason is shown and the test skipped.
    if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
    // 1000 s at a row every 0.02 s would make 50 000 rows, and 300 KiB leaves about 6 bytes for
    // each, so the disk fills up during the run.
    const auto r = Run({"--until", "1000", "--every", "0.02", "--quiet", "--no-plots", "--hud-size",
                        "160x120", "--out", (dir / "disk" / "report").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    // The path must be the one under --out and not the staging folder where the file was really
    // being written, and the cause is the system's own text for a full disk.
    EXPECT_EQ(r.err, "vantor-sim: cannot write \"" +
                         (dir / "disk" / "report" / "rec" / "telemetry" / "Rec.csv").string() +
                         "\": No space left on device; no report written\n");
    EXPECT_EQ(Leftovers(dir / "disk"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(dir / "disk"));
}

TEST_F(Staging, ASaveOntoASymbolicLinkWritesThroughToItsFile)
{
    fs::create_directories(dir / "runs");
    WriteFile(dir / "runs" / "latest.scn", "an older scenario\n");
    // A relative link is resolved from the folder it lies in, so it leads into runs/ whatever the
    // working directory is. The second link's file does not exist yet, but its folder does.
    fs::create_symlink("runs/latest.scn", dir / "end.scn");
    fs::create_symlink("runs/new.scn", dir / "dangling.scn");
    auto r = Run({"--steps", "1", "--quiet", "--save", (dir / "end.scn").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Renaming a temporary onto the link's own path would replace the link with a plain file and
    // leave latest.scn old; this check and the next would catch that.
    EXPECT_TRUE(fs::is_symlink(dir / "end.scn")) << "the link stays a link";
    EXPECT_NE(ReadFile(dir / "runs" / "latest.scn").find("END_SHIPS"), std::string::npos);
    r = Run({"--steps", "1", "--quiet", "--save", (dir / "dangling.scn").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.scn"));
    EXPECT_NE(ReadFile(dir / "runs" / "new.scn").find("END_SHIPS"), std::string::npos) << "its file made";
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});

    // A link to what cannot be saved onto is refused as the file would be.
    fs::create_symlink("runs", dir / "folder.scn");
    // Unlike dangling.scn, this link leads into a folder that does not exist, so there is nowhere
    // to make the file and the save is refused.
    fs::create_symlink("nowhere/x.scn", dir / "lost.scn");
    struct Case {
        fs::path link;
        std::string says;
    } refused[] = {{dir / "folder.scn", "it is a directory"}, {dir / "lost.scn", "no directory"}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.link.string());
        r = Run({"--steps", "1", "--quiet", "--save", c.link.string()});
        // Status 2 marks a refused argument, where a write that fails, as on the full disk above,
        // gives 1.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_symlink(c.link));
    }
}

} // namespace
