// Structural faults of a scenario file through the real command: blocks and sections that do
// not close, names that are not plain, a focus or system that does not exist. Each is named
// by file and line, exits 2 and leaves the output as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using vantor_test::WriteFile;

namespace {

// Structural faults of the file itself, each with the line it must name.
struct StructureCase {
    const char *text;
    int line;
    const char *value;
};

const StructureCase kStructureCases[] = {
    {"BEGIN_SHIPS\nS:VantorCraft/vantor_stage\n  RPOS 1e11 0 0\nEND_SHIPS\n", 2,
     "S:VantorCraft/vantor_stage"},
    {"BEGIN_SHIPS\nS:VantorCraft/vantor_stage\nEND\n", 1, "BEGIN_SHIPS"},
    {"BEGIN_SHIPS\nS VantorCraft/vantor_stage\nEND\nEND_SHIPS\n", 2, "S VantorCraft/vantor_stage"},
    {"BEGIN_SHIPS\nS:VantorCraft/vantor_stage\nEND\nS:VantorCraft/vantor_stage\nEND\nEND_SHIPS\n", 4, "S"},
    {"BEGIN_SHIPS\nS:NoSuch/vessel\nEND\nEND_SHIPS\n", 2, "Config/Vessels/NoSuch/vessel.cfg"},
    {"BEGIN_SHIPS\nS:../../etc/passwd\nEND\nEND_SHIPS\n", 2, "../../etc/passwd"},
    {"BEGIN_FOCUS\n  Ship Nobody\nEND_FOCUS\nBEGIN_SHIPS\nS:VantorCraft/vantor_stage\nEND\nEND_SHIPS\n", 2,
     "Nobody"},
    {"BEGIN_ENVIRONMENT\n  System Alpha\nEND_ENVIRONMENT\n", 2, "Alpha"},
};

class BadStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(BadStructure, NamesFileAndLineExitsTwoAndWritesNothing)
{
    const StructureCase &c = GetParam();
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "bad.scn";
    WriteFile(scn, c.text);
    const std::string old_text = "an older scenario that must survive\n";
    WriteFile(dir / "out.scn", old_text);

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "1", "--quiet",
                           "--save", (dir / "out.scn").string()});

    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(scn.string() + ":" + std::to_string(c.line) + ":"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.scn"), old_text);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Structure, BadStructure, ::testing::ValuesIn(kStructureCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

} // namespace
