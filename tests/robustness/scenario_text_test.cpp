// A description is free text: lines in it that look like sections or vessel lines stay
// text, are written back as they stand, and save, load, save keeps the file (the one
// change allowed being an applied failure reloading as pending).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "tests/common/vantor_test_util.h"

namespace {

using vantor_test::Lines;

// The description closes only at END_DESC, so it swallows what a typo makes of the
// sections after it; there is no environment section, so saving appends one, and focus.
const char *const kScenario = "BEGIN_DESC\n"
                              "seed\n"
                              "END_DESd\n"
                              "IN_FOCUS\n"
                              "  Ship Q\n"
                              "END_FOCUS\n"
                              "\n"
                              "BEGIN_SHIPS\n"
                              "Q:VantorCraft/vantor_craft\n"
                              "  KROT 1 0 0 293.0000 293.0000\n"
                              "END\n"
                              "END_SHIPS\n"
                              "END_DESC\n"
                              "\n"
                              "BEGIN_SHIPS\n"
                              "P:VantorCraft/vantor_craft\n"
                              "  STATUS Orbiting Sun\n"
                              "  RPOS 74798935345.0 0.0 0.0\n"
                              "  RVEL 0.0 0.0 42122.0\n"
                              "  KROT 2 0 0 293 293\n"
                              "END\n"
                              "END_SHIPS\n";

const char *const kDescription =
    "seed\nEND_DESd\nIN_FOCUS\n  Ship Q\nEND_FOCUS\n\nBEGIN_SHIPS\n"
    "Q:VantorCraft/vantor_craft\n  KROT 1 0 0 293.0000 293.0000\nEND\nEND_SHIPS\n";

std::string Reload(const std::string &text, std::string *description = nullptr)
{
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.SetWarningSink([](const std::string &) {});
    sim.LoadScenarioText(text, "again.scn");
    if (description != nullptr) *description = sim.Description();
    return sim.SaveScenarioText();
}

TEST(ScenarioText, DescriptionHoldingSectionLinesIsKeptAndTheSaveIsAFixedPoint)
{
    std::string first;
    {
        vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
        sim.SetWarningSink([](const std::string &) {});
        sim.LoadScenarioText(kScenario, "typo.scn");
        EXPECT_EQ(sim.VesselNames(), std::vector<std::string>{"P"});
        EXPECT_EQ(sim.Focus(), "P");
        EXPECT_EQ(sim.Description(), kDescription);
        sim.StepFor(1.0); // applies the pending failure: saved as 1
        first = sim.SaveScenarioText();
    }
    ASSERT_NE(first.find(std::string("BEGIN_DESC\n") + kDescription + "END_DESC\n"), std::string::npos)
        << first;
    // Appended once each, and the file ends with the last section's closing line.
    const std::string tail = "END_SHIPS\n\nBEGIN_ENVIRONMENT\n";
    ASSERT_NE(first.rfind(tail), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with("END_ENVIRONMENT\n\nBEGIN_FOCUS\n  Ship P\nEND_FOCUS\n")) << first;

    std::string description;
    const std::string second = Reload(first, &description);
    EXPECT_EQ(description, kDescription);
    // Only the vessel's failure field differs: the description's look-alike line stays 1.
    const std::vector<std::string> a = Lines(first), b = Lines(second);
    ASSERT_EQ(a.size(), b.size()) << "--- first\n" << first << "--- second\n" << second;
    std::vector<size_t> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u) << "--- first\n" << first << "--- second\n" << second;
    EXPECT_EQ(a[changed[0]].rfind("  KROT 1 ", 0), 0u) << a[changed[0]];
    EXPECT_EQ(b[changed[0]].rfind("  KROT 2 ", 0), 0u) << b[changed[0]];
    EXPECT_GT(changed[0], Lines(std::string("BEGIN_DESC\n") + kDescription + "END_DESC\n").size());

    EXPECT_EQ(Reload(second), second);
}

} // namespace
