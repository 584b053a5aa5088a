// vantor-mission-design's own command line: its help under its own name with status 0, and a
// word it does not take refused with status 2.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/vantor_command.h"

namespace {

TEST(MissionDesignCommand, HelpIsItsOwnAndSucceeds)
{
    for (const char *help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const vantor_test::CommandResult r = vantor_test::RunCommand({VANTOR_DESIGN_EXE, help});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(
            r.out.starts_with("usage: vantor-mission-design [--root DIR] [--write DIR | --check DIR]\n"))
            << r.out;
        EXPECT_NE(r.out.find("--check DIR"), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("vantor-sim"), std::string::npos) << r.out;
    }
    const vantor_test::CommandResult r = vantor_test::RunCommand({VANTOR_DESIGN_EXE, "--wrte", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "vantor-mission-design: usage: vantor-mission-design [--root DIR] [--write DIR | --check DIR], "
              "got \"--wrte\" (see --help)\n");
}

} // namespace
