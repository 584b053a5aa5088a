// Each module's scenario reader: a number that is not finite ("nan", "inf", beyond the
// range of a double or an int) is unreadable like a word, so it and the fields after it
// keep their values; a temperature is brought into the thermal model's 0..1000000 K.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "vantor/sim/simulation.h"

namespace {

std::string Scenario(const std::string &class_name, const std::string &line)
{
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000\nEND_ENVIRONMENT\nBEGIN_SHIPS\nV:" +
           class_name + "\n  STATUS Orbiting Sun\n  RPOS 74798935345.0 0 0\n  RVEL 0 0 42000\n  " + line +
           "\nEND\nEND_SHIPS\n";
}

std::string ModuleValue(vantor::sim::Simulation &sim, const std::string &key)
{
    for (const auto &[k, v] : sim.ModuleLines("V"))
        if (k == key) return v;
    return "(no " + key + " line)";
}

struct NumberCase {
    const char *class_name;
    const char *line;
    const char *key;      // the line read back
    const char *expected; // its value after loading
};

constexpr char kCraft[] = "VantorCraft/vantor_craft";
constexpr char kEarly[] = "VantorEarly/vantor_early";
constexpr char kStage[] = "VantorCraft/vantor_stage";

const NumberCase kCases[] = {
    {kCraft, "KROT 0 1 0 nan 400", "KROT", "0 1 0 293.0000 293.0000"},
    {kCraft, "KROT 0 1 0 300 inf", "KROT", "0 1 0 300.0000 293.0000"},
    {kCraft, "KROT 0 1 0 -INFINITY 400", "KROT", "0 1 0 293.0000 293.0000"},
    {kCraft, "KROT 0 0 0 1e999 400", "KROT", "0 0 0 293.0000 293.0000"},
    {kCraft, "KROT 0 0 1 5e6 -20", "KROT", "0 0 1 1000000.0000 0.0000"},
    {kCraft, "KROT 0 0 0 -1e300 1e300", "KROT", "0 0 0 0.0000 1000000.0000"},
    {kCraft, "KROT 99999999999 1 1 500 500", "KROT", "0 0 0 293.0000 293.0000"},
    {kCraft, "SOLP 2 nan 1 0.5", "SOLP", "2 0.0000 0 0.0000 0 0.0000"},
    {kCraft, "SOLP 3 0.25 -99999999999 0.5", "SOLP", "3 0.2500 0 0.0000 0 0.0000"},
    {kCraft, "LDMA 1 INF 1 0.5", "LDMA", "1 0.0000 0 0.0000"},
    {kEarly, "KRTP 0 0 1 nan 400", "KRTP", "0 0 1 293.0000 293.0000"},
    {kEarly, "KRTP 0 0 1 2e6 -5", "KRTP", "0 0 1 1000000.0000 0.0000"},
    {kEarly, "KRTP 0 0 0 350 1e999", "KRTP", "0 0 0 350.0000 293.0000"},
    {kEarly, "ANTS 1 -inf 1 0.5", "ANTS", "1 0.0000 0 0.0000 0 0.0000"},
    {kEarly, "FPMA 1 0.5 1 nan", "FPMA", "1 0.5000 1 0.0000"},
    {kStage, "ENST 99999999999 1", "ENST", "0 0"},
    {kStage, "ENST 1 -99999999999", "ENST", "1 0"},
    {kStage, "ENST nan 1", "ENST", "0 0"},
};

class ModuleNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ModuleNumbers, UnreadableOrClampedAndStaysFiniteWhenFlown)
{
    const NumberCase &c = GetParam();
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.SetWarningSink([](const std::string &) {});
    sim.LoadScenarioText(Scenario(c.class_name, c.line), "numbers.scn");
    EXPECT_EQ(ModuleValue(sim, c.key), c.expected) << c.line;

    // The extremes the loader lets through fly without overflowing.
    sim.SetFrameLength(0.5);
    sim.StepFor(30);
    for (const auto &[key, value] : sim.ModuleLines("V")) {
        std::istringstream words(value);
        for (double x; words >> x;)
            EXPECT_TRUE(std::isfinite(x)) << key << " " << value;
        EXPECT_TRUE(words.eof()) << key << " " << value; // every word was a number
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleNumbers, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

} // namespace
