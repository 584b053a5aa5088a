// The early design's scenario lines through the host's reader and writer: fresh lines, the
// reading rules and the round trip mid-deployment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyBlock;
using early_test::EarlyScenario;
using early_test::LoadEarly;
using early_test::ModuleValue;
using vantor::sim::Simulation;

TEST(EarlyScenario, FreshLinesAndOnlyFourAnimationsSetOnLoading)
{
    auto fresh = LoadEarly({});
    EXPECT_EQ(ModuleValue(*fresh, "ANTS"), "0 0.0000 0 0.0000 0 0.0000");
    EXPECT_EQ(ModuleValue(*fresh, "FPMA"), "0 0.0000 0 0.0000");
    EXPECT_EQ(ModuleValue(*fresh, "KRTP"), "0 0 0 293.0000 293.0000");
    const auto keys = fresh->ModuleLines("Early");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].first, "ANTS");
    EXPECT_EQ(keys[1].first, "FPMA");
    EXPECT_EQ(keys[2].first, "KRTP");
    fresh.reset();

    EarlyBlock b;
    b.extra = "  ants 0 0.3000 0 0.4000 0 0.5000\n  FPMA 0 0.6000 0 0.7000\n";
    auto sim = LoadEarly(b);
    VESSEL *v = sim->Vessel("Early");
    // Animation ids in definition order: HGA, boom, FPI, antennas, periscope.
    EXPECT_DOUBLE_EQ(v->GetAnimation(0), 0.3);
    EXPECT_DOUBLE_EQ(v->GetAnimation(1), 0.4);
    EXPECT_DOUBLE_EQ(v->GetAnimation(2), 0.6);
    EXPECT_DOUBLE_EQ(v->GetAnimation(3), 0.7);
    EXPECT_EQ(v->GetAnimation(4), 0.0); // a stowed periscope is never shown
    sim->Step();
    EXPECT_EQ(v->GetAnimation(4), 0.0);
    EXPECT_EQ(ModuleValue(*sim, "ANTS"), "0 0.3000 0 0.4000 0 0.5000");
}

TEST(EarlyScenario, UnreadableAndNonFiniteFieldsKeepTheirValues)
{
    struct Case {
        std::string line;
        std::string key, expected;
    };
    const Case cases[] = {
        {"ANTS 1 0.5 2", "ANTS", "1 0.5000 2 0.0000 0 0.0000"},
        {"FPMA 1 nan 1 0.25", "FPMA", "1 0.0000 0 0.0000"},
        {"KRTP 0 0 0 inf 300", "KRTP", "0 0 0 293.0000 293.0000"},
        {"KRTP 0 0 0 -50 2e7", "KRTP", "0 0 0 0.0000 1000000.0000"},
        {"ANTS2 0.25", "ANTS", "2 0.2500 0 0.0000 0 0.0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EarlyBlock b;
        b.extra = "  " + c.line + "\n";
        auto sim = LoadEarly(b);
        EXPECT_EQ(ModuleValue(*sim, c.key), c.expected);
    }
}

TEST(EarlyScenario, SaveLoadSaveIsIdenticalMidDeployment)
{
    auto sim = LoadEarly({});
    sim->PressKey(OAPI_KEY_G);
    sim->PressKey(OAPI_KEY_K);
    sim->PressKey(OAPI_KEY_V);
    sim->PressKey(OAPI_KEY_B);
    sim->StepFor(4.3);
    const auto lines = sim->ModuleLines("Early");
    const std::string first = sim->SaveScenarioText();
    sim.reset();

    // The module's lines come back exactly; the whole text is stable from the first reload
    // on (the host's own lines may print a tiny negative value as "-0.000" the first time).
    std::string second;
    {
        Simulation again(VANTOR_TEST_ROOT);
        again.LoadScenarioText(first);
        EXPECT_EQ(again.ModuleLines("Early"), lines);
        second = again.SaveScenarioText();
    }
    Simulation third(VANTOR_TEST_ROOT);
    third.LoadScenarioText(second);
    EXPECT_EQ(third.SaveScenarioText(), second);
}

} // namespace
