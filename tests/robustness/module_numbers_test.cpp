// Each module's scenario reader: a number that is not finite ("nan", "inf", beyond the
// range of a double or an int) or beyond 1e15 in size (decimal or hex) is unreadable like
// a word, so it and the fields after it keep their values; a temperature is brought into
// the thermal model's 0..1000000 K. Every line is then written whole and reads back to
// the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "sim/simulation.h"
#include "tests/common/vantor_test_util.h"

namespace {

std::string Scenario(const std::string &class_name, const std::string &line)
{
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000\nEND_ENVIRONMENT\nBEGIN_SHIPS\nV:" +
           class_name + "\n  STATUS Orbiting Sun\n  RPOS 74798935345.0 0 0\n  RVEL 0 0 42000\n  " + line +
           "\nEND\nEND_SHIPS\n";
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
    {kCraft, "KROT 0 0 0 -1e300 1e300", "KROT", "0 0 0 293.0000 293.0000"},
    {kCraft, "KROT 0 0 0 -1e15 1e15", "KROT", "0 0 0 0.0000 1000000.0000"},
    {kCraft, "KROT 0 0 0 350 0x1p900", "KROT", "0 0 0 350.0000 293.0000"},
    {kCraft, "KROT 99999999999 1 1 500 500", "KROT", "0 0 0 293.0000 293.0000"},
    {kCraft, "SOLP 2 nan 1 0.5", "SOLP", "2 0.0000 0 0.0000 0 0.0000"},
    {kCraft, "SOLP 3 0.25 -99999999999 0.5", "SOLP", "3 0.2500 0 0.0000 0 0.0000"},
    {kCraft, "LDMA 1 INF 1 0.5", "LDMA", "1 0.0000 0 0.0000"},
    {kCraft, "SOLP 0 1e200 0 1e200 2 1.0000", "SOLP", "0 0.0000 0 0.0000 0 0.0000"},
    {kCraft, "SOLP 2 0.5 0 0.25 2 1e16", "SOLP", "2 0.5000 0 0.2500 2 0.0000"},
    {kCraft, "SOLP 0 0 0 -1e15 0 0", "SOLP", "0 0.0000 0 -1000000000000000.0000 0 0.0000"},
    {kCraft, "LDMA 0 1e15 0 1000000000000000.25", "LDMA", "0 1000000000000000.0000 0 0.0000"},
    {kCraft, "LDMA 1 0.5 1 0x1p900", "LDMA", "1 0.5000 1 0.0000"},
    {kCraft, "LDMA 1 -0x1.8p50 1 0.5", "LDMA", "1 0.0000 0 0.0000"},
    {kEarly, "KRTP 0 0 1 nan 400", "KRTP", "0 0 1 293.0000 293.0000"},
    {kEarly, "KRTP 0 0 1 2e6 -5", "KRTP", "0 0 1 1000000.0000 0.0000"},
    {kEarly, "KRTP 0 0 0 350 1e999", "KRTP", "0 0 0 350.0000 293.0000"},
    {kEarly, "ANTS 1 -inf 1 0.5", "ANTS", "1 0.0000 0 0.0000 0 0.0000"},
    {kEarly, "FPMA 1 0.5 1 nan", "FPMA", "1 0.5000 1 0.0000"},
    {kEarly, "FPMA 1 0.9619 1 1e300", "FPMA", "1 0.9619 1 0.0000"},
    {kEarly, "ANTS 1 0.2 1 0x1p900 2 1", "ANTS", "1 0.2000 1 0.0000 0 0.0000"},
    {kEarly, "ANTS 0 0 0 0 2 -2e15", "ANTS", "0 0.0000 0 0.0000 2 0.0000"},
    {kEarly, "KRTP 0 0 0 1e16 400", "KRTP", "0 0 0 293.0000 293.0000"},
    {kStage, "ENST 99999999999 1", "ENST", "0 0"},
    {kStage, "ENST 1 -99999999999", "ENST", "1 0"},
    {kStage, "ENST nan 1", "ENST", "0 0"},
    {kStage, "ENST 1e20 1", "ENST", "1 0"},
    {kStage, "ENST 2 0x1p900", "ENST", "2 0"},
};

class ModuleNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ModuleNumbers, UnreadableOrClampedAndStaysFiniteWhenFlown)
{
    const NumberCase &c = GetParam();
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.SetWarningSink([](const std::string &) {});
    sim.LoadScenarioText(Scenario(c.class_name, c.line), "numbers.scn");
    EXPECT_EQ(vantor_test::ModuleValue(sim, "V", c.key), c.expected) << c.line;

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

// The text a simulation saves after loading text.
std::string Reloaded(const std::string &text)
{
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.SetWarningSink([](const std::string &) {});
    sim.LoadScenarioText(text, "saved.scn");
    return sim.SaveScenarioText();
}

// An applied failure (1) reloads as the pending 2; the only difference a reload may show.
std::string PendingAsApplied(std::string text)
{
    for (const char *key : {"  KROT 2 ", "  KRTP 2 "})
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
            text[at + 7] = '1';
    return text;
}

TEST_P(ModuleNumbers, EveryLineIsWrittenWholeAndReadsBackToItself)
{
    const NumberCase &c = GetParam();
    // Fields of each module line.
    const std::map<std::string, std::size_t> fields = {{"SOLP", 6}, {"LDMA", 4}, {"KROT", 5}, {"ANTS", 6},
                                                       {"FPMA", 4}, {"KRTP", 5}, {"ENST", 2}};
    std::string loaded, flown;
    {
        vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
        sim.SetWarningSink([](const std::string &) {});
        sim.LoadScenarioText(Scenario(c.class_name, c.line), "numbers.scn");
        for (const auto &[key, value] : sim.ModuleLines("V")) {
            std::istringstream words(value);
            std::size_t n = 0;
            for (std::string w; words >> w;)
                ++n;
            EXPECT_EQ(n, fields.at(key)) << key << " " << value;
            EXPECT_LT(value.size(), 256u) << key;
        }
        loaded = sim.SaveScenarioText();
        sim.SetFrameLength(0.5);
        sim.StepFor(30);
        flown = sim.SaveScenarioText();
    }
    // Loaded, and flown, then saved and reloaded: the same text again.
    EXPECT_EQ(Reloaded(loaded), loaded) << c.line;
    EXPECT_EQ(PendingAsApplied(Reloaded(flown)), flown) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleNumbers, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

} // namespace
