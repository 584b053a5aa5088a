// The probe's HUD page through the host's recorder, and its value texts as kernels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "probe/core/hud_layout.h"
#include "probe/core/hud_page.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::kAU;
using vantor::sim::HudRecording;
using vantor::sim::TextCall;

namespace {

// Checks the probe's HUD page at two levels. The first tests call the functions that turn one
// number into text and colour; the later ones load a scenario, step it, have the page drawn into a
// recorder and look up the recorded calls by their y coordinate. One test passes in its own
// drawing surface, which changes the vessel halfway through the page to expose the order of its
// queries. Colours are written 0xBBGGRR, so 0x66FFFF has full red and green and is yellow.
constexpr DWORD kYellow = 0x66FFFF, kGreen = 0x66FF66, kBlue = 0xFF6666, kRed = 0x6666FF;

// The colour follows the sign of the unrounded value: blue below zero, green at zero, red above.
// So -0.3 W is blue although it prints as -0, and 0.3 W is red although it prints as +0.
TEST(HudPage, PowerAndRateSigns)
{
    struct Case {
        double value;
        DWORD colour;
        const char *power, *rate;
    };
    // The degree byte and the C after it are separate literals because a hex escape takes every
    // hex digit that follows, and C is one. The 21 leading blanks of a rate are part of its text
    // and push it past the temperature on the same row.
    const Case cases[] = {
        {-500.0, kBlue, "-500 W",
         "                     -500.000 \xB0"
         "C/s"},
        {500.0, kRed, "+500 W",
         "                     +500.000 \xB0"
         "C/s"},
        {0.0, kGreen, "+0 W",
         "                     +0.000 \xB0"
         "C/s"},
        // A stored negative zero is still zero: never "+-0".
        {-0.0, kGreen, "+0 W",
         "                     +0.000 \xB0"
         "C/s"},
        // Small negative values are negative: blue, with the minus the format prints.
        {-0.3, kBlue, "-0 W",
         "                     -0.300 \xB0"
         "C/s"},
        {-0.0004, kBlue, "-0 W",
         "                     -0.000 \xB0"
         "C/s"},
        {0.3, kRed, "+0 W",
         "                     +0.300 \xB0"
         "C/s"},
        {1234.5678, kRed, "+1235 W",
         "                     +1234.568 \xB0"
         "C/s"},
    };
    for (const Case &c : cases) {
        const HudText p = PowerText(c.value);
        // The string is built from the stored length, so a wrong length fails the comparison even
        // if the characters are right.
        EXPECT_EQ(std::string(p.text, p.len), c.power) << c.value;
        EXPECT_EQ(p.colour, c.colour) << c.value;
        const HudText r = RateText(c.value);
        EXPECT_EQ(std::string(r.text, r.len), c.rate) << c.value;
        EXPECT_EQ(r.colour, c.colour) << c.value;
    }
}

// Both limits count as inside the band and are green. The colour is chosen from the kelvin value
// before rounding: 282.99 K prints as 10.0, the same as 283 K, yet is blue. The printed figure is
// kelvin minus 273, so 272.9 K reads -0.1.
TEST(HudPage, TemperatureBands)
{
    struct Case {
        double t, cold, hot;
        DWORD colour;
        const char *text;
    };
    const Case cases[] = {
        {282.99, 283, 313, kBlue,
         "         10.0 \xB0"
         "C"},
        {283.0, 283, 313, kGreen,
         "         10.0 \xB0"
         "C"},
        {313.0, 283, 313, kGreen,
         "         40.0 \xB0"
         "C"},
        {313.01, 283, 313, kRed,
         "         40.0 \xB0"
         "C"},
        {272.9, 273, 2313, kBlue,
         "         -0.1 \xB0"
         "C"},
        {2313.0, 273, 2313, kGreen,
         "         2040.0 \xB0"
         "C"},
        {2313.5, 273, 2313, kRed,
         "         2040.5 \xB0"
         "C"},
    };
    for (const Case &c : cases) {
        const HudText t = TempText(c.t, c.cold, c.hot);
        EXPECT_EQ(std::string(t.text, t.len), c.text) << c.t;
        EXPECT_EQ(t.colour, c.colour) << c.t;
    }
}

TEST(HudPage, RemainingDeltaV)
{
    // The rocket equation with 557 kg empty, 53 kg of propellant and 2150 m/s exhaust speed: 2150
    // * ln(610 / 557) is about 195.4 m/s. With no propellant the ratio is 1 and its logarithm
    // exactly 0.
    EXPECT_NEAR(RemainingDeltaV(557, 53, 2150), 2150 * std::log(610.0 / 557.0), 1e-9);
    EXPECT_EQ(RemainingDeltaV(557, 0, 2150), 0.0);
}

// --- Through the recorder -------------------------------------------------------------

struct Drawn {
    HudRecording hud;
    // Calls by row (y) in draw order.
    std::map<int, std::vector<TextCall>> rows;
};

// Runs the scenario for the given time and draws the page once. With 0 seconds the page shows the
// state as loaded. The simulation ends with this function, and the recording is returned by value
// for the checks to use afterwards.
Drawn Draw(const probe_test::ProbeBlock &b, double seconds, int w, int h)
{
    auto sim = probe_test::MakeSim();
    sim->LoadScenarioText(probe_test::Scenario(b));
    sim->StepFor(seconds);
    Drawn d{sim->DrawHud(w, h), {}};
    // Calls are appended in draw order, so the first entry of a row is its label and the last its
    // value.
    for (const TextCall &c : d.hud.calls)
        d.rows[c.y].push_back(c);
    return d;
}

TEST(HudPage, RowsAtTheirPlacesOnBothScreenShapes)
{
    struct Case {
        int w, h, xl, first_y;
        std::vector<int> rows;
    };
    // Row offsets are scaled by s = height * 0.00130208 and cut to whole pixels. At 768 s is just
    // under 1, so an offset of 424 lands on 423. The wide case leaves its row list empty and is
    // checked at its first and last rows instead.
    const Case cases[] = {
        {1024,
         768,
         10,
         151,
         {151, 167, 183, 199, 215, 231, 247, 263, 279, 295, 311, 327, 359, 375, 391, 407, 423}},
        // Wide: s = 1.4062464, dx = 300, dy = -123.
        {1920, 1080, 310, 90, {}},
    };
    for (const Case &c : cases) {
        probe_test::ProbeBlock b; // 1 AU, Sun on +z
        const Drawn d = Draw(b, probe_test::kFrame, c.w, c.h);
        EXPECT_TRUE(d.hud.drawn);
        ASSERT_FALSE(d.hud.calls.empty());
        const TextCall &flux = d.hud.calls.front();
        EXPECT_EQ(flux.text, "Solar Flux 1380 W/m\xB2"); // the Windows-1252 byte reaches the surface
        EXPECT_EQ(flux.colour, kYellow);
        EXPECT_EQ(flux.x, c.xl);
        EXPECT_EQ(flux.y, c.first_y);
        EXPECT_EQ(flux.align, 0);
        if (!c.rows.empty()) {
            // The set merges the calls that share a row and sorts them, so the comparison fails on
            // an extra row as well as on a missing one.
            std::set<int> ys;
            for (const TextCall &call : d.hud.calls)
                ys.insert(call.y);
            EXPECT_EQ(std::vector<int>(ys.begin(), ys.end()), c.rows);
        } else {
            const double s = 1080 * 0.00130208;
            for (const TextCall &call : d.hud.calls)
                if (call.text.rfind("TPS Total Heating", 0) == 0) {
                    // 424 * 1.4062464 is 596.2, cut to 596, which puts the row at y = 473.
                    EXPECT_EQ(call.y, -123 + static_cast<int>(424 * s));
                }
        }
        // Labels at xl left aligned; values right aligned at one column right of them.
        std::set<int> value_x;
        for (const TextCall &call : d.hud.calls) {
            if (call.align == 2)
                value_x.insert(call.x);
            else
                EXPECT_EQ(call.x, c.xl) << call.text;
        }
        // All values must share one x, or their right edges would not line up.
        ASSERT_EQ(value_x.size(), 1u);
        EXPECT_GT(*value_x.begin(), c.xl + 200);
    }
}

// The page's host queries come in the order it is drawn in: the layout's one text width
// first, then the flux row, then the two masses for the delta-v row. A surface that empties
// the tank from inside one of the earlier calls shows whether the masses were read after it.
class EmptyingSketchpad : public oapi::Sketchpad {
public:
    // at_width picks the moment the tank is emptied: during the width query, or during the first
    // text call. The vessel is held by reference and must outlive the surface.
    EmptyingSketchpad(const VESSEL &v, bool at_width) : v_(v), at_width_(at_width) {}
    // Gives every character 8 pixels. A length of 0 or less means the string is measured up to its
    // terminator.
    DWORD GetTextWidth(const char *str, int len) override
    {
        ++widths;
        // Remembers a width query that comes after drawing has begun, which the final count alone
        // would not show.
        if (!texts.empty()) width_after_text = true;
        if (at_width_) Empty();
        return static_cast<DWORD>(8 * (len > 0 ? len : static_cast<int>(std::strlen(str))));
    }
    bool Text(int x, int y, const char *str, int len) override
    {
        (void)x, (void)y;
        texts.emplace_back(str, static_cast<std::size_t>(len));
        // The text is stored before this check, so a size of 1 means the flux row is the one being
        // drawn.
        if (!at_width_ && texts.size() == 1) Empty();
        return true;
    }
    int widths = 0;
    bool width_after_text = false;
    std::vector<std::string> texts;

private:
    void Empty() { v_.SetPropellantMass(v_.GetPropellantHandleByIndex(0), 0.0); }
    const VESSEL &v_;
    bool at_width_;
};

TEST(HudPage, MassesAreReadForTheDeltaVRowAfterTheLayoutAndTheFluxRow)
{
    for (const bool at_width : {true, false}) {
        SCOPED_TRACE(at_width ? "tank emptied in GetTextWidth" : "tank emptied in the flux row's Text");
        auto sim = probe_test::MakeSim();
        sim->LoadScenarioText(probe_test::Scenario(probe_test::ProbeBlock{}));
        sim->Step();
        auto *probe = static_cast<VESSEL3 *>(sim->Vessel("Probe"));
        ASSERT_NE(probe, nullptr);
        // The tank must start out filled; otherwise a delta-v of 0.00 would say nothing about when
        // the mass was read.
        ASSERT_GT(probe->GetPropellantMass(probe->GetPropellantHandleByIndex(0)), 50.0);
        EmptyingSketchpad skp(*probe, at_width);
        const HUDPAINTSPEC hps{1024, 768, 512, 384, 20.0, 14};
        // Called on the vessel directly, because the host's recorder could not alter the tank in
        // the middle of the page.
        EXPECT_TRUE(probe->clbkDrawHUD(0, &hps, &skp));
        EXPECT_EQ(skp.widths, 1);
        EXPECT_FALSE(skp.width_after_text);
        ASSERT_GE(skp.texts.size(), 2u);
        EXPECT_EQ(skp.texts[0], "Solar Flux 1380 W/m\xB2");
        // Zero in both runs proves that the masses are read after the flux row: a mass fetched
        // earlier would still give about 195 m/s.
        EXPECT_EQ(skp.texts[1], "Remaining dV = 0.00 m/s");
    }
}

TEST(HudPage, FreshProbeRowsInOrder)
{
    probe_test::ProbeBlock b;
    const Drawn d = Draw(b, probe_test::kFrame, 1024, 768);
    std::vector<std::string> texts;
    for (const TextCall &c : d.hud.calls)
        texts.push_back(c.text);
    ASSERT_GE(texts.size(), 30u);
    // The expected figure is formatted from the full 53 kg, as nothing has burnt after one frame.
    EXPECT_EQ(
        texts[1], "Remaining dV = " + [] {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%0.2f", 2150 * std::log(610.0 / 557.0));
            return std::string(buf);
        }() + " m/s");
    EXPECT_EQ(texts[2], "Reaction Wheel Att.Ctrl. = SHIFT+NUMPAD");
    EXPECT_EQ(texts[3], "B = Auto Sun Pointing");
    EXPECT_EQ(texts[4], "G = Deploy Solar Panels");
    EXPECT_EQ(texts[5], "K = Deploy Mag.Boom and EF Ant.");
    EXPECT_EQ(texts[6], "V = Open HI cover");
    EXPECT_EQ(texts[7], "Bus Temp");
    EXPECT_EQ(texts[8], "         20.0 \xB0"
                        "C");
    EXPECT_EQ(d.rows.at(263).size(), 3u); // label, temperature, rate
    EXPECT_EQ(d.rows.count(343), 0u);     // the empty row between the groups
    // Rates are drawn left aligned from the label's x, so only their 21 blanks keep them clear of
    // the label and the temperature.
    for (const TextCall &c : d.hud.calls)
        if (c.align == 0 && c.text.find("\xB0"
                                        "C/s") != std::string::npos) {
            EXPECT_EQ(c.text.substr(0, 21), std::string(21, ' '));
        }
}

// Colour and text of the value (or word) drawn on a row after its label.
struct RowExpect {
    int y;
    const char *label;
    DWORD colour; // of the value
    // Left empty where only the colour matters, such as a heater power that depends on how the
    // nodes share it.
    std::string value;
    const char *word; // HEATERS / RADIATORS, or null for none
    DWORD word_colour;
};

// A row holds a label, an optional word and a value, in that order, so three calls mean a word is
// present. A row whose expected word is null must therefore have no third call. This does not suit
// the temperature rows, whose third call is a rate.
void CheckRows(const Drawn &d, const std::vector<RowExpect> &expects, const char *what)
{
    for (const RowExpect &e : expects) {
        ASSERT_TRUE(d.rows.count(e.y)) << what << ": row " << e.y;
        const std::vector<TextCall> &row = d.rows.at(e.y);
        EXPECT_EQ(row.front().text, e.label) << what;
        EXPECT_EQ(row.front().colour, kGreen) << what << " " << e.label;
        const TextCall &value = row.back();
        EXPECT_EQ(value.colour, e.colour) << what << " " << e.label;
        if (!e.value.empty()) {
            EXPECT_EQ(value.text, e.value) << what << " " << e.label;
        }
        const bool has_word = row.size() == 3;
        EXPECT_EQ(has_word, e.word != nullptr) << what << " " << e.label;
        if (has_word && e.word) {
            EXPECT_EQ(row[1].text, std::string(33, ' ') + e.word) << what;
            EXPECT_EQ(row[1].colour, e.word_colour) << what;
            EXPECT_EQ(row[1].align, 0) << what;
        }
    }
}

TEST(HudPage, ThermalRowsSignsColoursAndWords)
{
    {
        // 1 AU, Sun on +z, both at 293 K, one step: the shield's surplus goes into the bus,
        // the remainder to the shield's radiators, the bus's own control is zero.
        probe_test::ProbeBlock b;
        const Drawn d = Draw(b, probe_test::kFrame, 1024, 768);
        // The figures balance. The bus loses 217 W and gets 217 W from the shield, total 0; the
        // shield takes in 390 W, passes on 217 W and radiates the remaining 173 W. Each transfer
        // appears twice with opposite signs, once for each node.
        CheckRows(d,
                  {{279, "Bus Passive Heatflow", kBlue, "-217 W", nullptr, 0},
                   {295, "Bus Thermal Ctrl.", kGreen, "+0 W", nullptr, 0},
                   {311, "Bus->TPS Heat Trans", kRed, "+217 W", nullptr, 0},
                   {327, "Bus Total Heating", kGreen, "+0 W", nullptr, 0},
                   {375, "TPS Passive Heatflow", kRed, "+390 W", nullptr, 0},
                   {391, "TPS Thermal Ctrl.", kBlue, "-173 W", "RADIATORS", kBlue},
                   {407, "TPS->Bus Heat Trans", kBlue, "-217 W", nullptr, 0}},
                  "Sun on +z");
        EXPECT_EQ(d.rows.at(359)[1].colour, kGreen); // TPS 20.0 °C
    }
    {
        // Cold, far out: both nodes heat with the shared 200 W, no exchange (row 31 prints
        // the stored zero), both temperatures blue; the bus warms, the TPS still cools.
        probe_test::ProbeBlock b;
        b.rpos = {0, 0, -5 * kAU};
        b.extra = "  KROT 0 0 0 250.0000 250.0000\n";
        const Drawn d = Draw(b, 3.0, 1024, 768);
        CheckRows(d,
                  {{295, "Bus Thermal Ctrl.", kRed, "", "HEATERS", kRed},
                   {311, "Bus->TPS Heat Trans", kGreen, "+0 W", nullptr, 0},
                   {391, "TPS Thermal Ctrl.", kRed, "", "HEATERS", kRed},
                   {407, "TPS->Bus Heat Trans", kGreen, "+0 W", nullptr, 0}},
                  "cold");
        // In a temperature row index 1 is the temperature and index 2 its rate; the character at
        // position 21 of the rate, right after the blanks, is the sign.
        const auto &bus = d.rows.at(263), &tps = d.rows.at(359);
        EXPECT_EQ(bus[1].text, "         -23.0 \xB0"
                               "C");
        EXPECT_EQ(bus[1].colour, kBlue);
        EXPECT_EQ(tps[1].colour, kBlue);
        EXPECT_EQ(bus[2].colour, kRed); // rising
        EXPECT_EQ(bus[2].text.substr(21, 1), "+");
        EXPECT_EQ(tps[2].colour, kBlue); // falling
        EXPECT_EQ(tps[2].text.substr(21, 1), "-");
    }
    {
        // A hot bus and a very hot shield: both red.
        probe_test::ProbeBlock b;
        // 320 K lies above the bus limit of 313 K but far below the failure temperature, and 2400
        // K lies above the shield's 2313 K.
        b.extra = "  KROT 0 0 0 320.0000 2400.0000\n";
        const Drawn d = Draw(b, probe_test::kFrame, 1024, 768);
        EXPECT_EQ(d.rows.at(263)[1].colour, kRed);
        EXPECT_EQ(d.rows.at(359)[1].colour, kRed);
        EXPECT_EQ(d.rows.at(295).back().colour, kBlue); // bus radiators
    }
}

TEST(HudPage, ModeBannerAndPrompts)
{
    struct Case {
        const char *lines;
        std::vector<std::pair<int, std::string>> shown; // y, text
        std::vector<int> empty_rows;
    };
    // The first SOLP number decides the G row: 2 offers retraction, while 1, 3 and 4 leave it
    // blank. The fifth decides the K row: 0 offers deployment, while 1 and 2 leave it blank. A
    // blank prompt does not move the rows below it: K stays at 231 when 215 is empty.
    const Case cases[] = {
        {"  KROT 0 1 0 293.0 293.0\n", {{199, "RW KillRot Active"}}, {}},
        {"  KROT 0 0 1 293.0 293.0\n", {{199, "Auto Sun Pointing Active"}}, {}},
        {"  SOLP 1 0.0 0 0.0 1 0.0\n  LDMA 1 0.0 0 0.0\n", {{199, "B = Auto Sun Pointing"}}, {215, 231, 247}},
        {"  SOLP 2 1.0 0 0.0 2 1.0\n", {{215, "G = Retract Solar Panels"}}, {231}},
        {"  SOLP 3 0.5 0 0.0 0 0.0\n", {{231, "K = Deploy Mag.Boom and EF Ant."}}, {215}},
        {"  SOLP 4 0.5 0 0.5 0 0.0\n", {}, {215}},
    };
    for (const Case &c : cases) {
        probe_test::ProbeBlock b;
        b.extra = c.lines;
        // No time passes, so a panel saved halfway is still halfway when the page is drawn.
        const Drawn d = Draw(b, 0.0, 1024, 768);
        for (const auto &[y, text] : c.shown) {
            ASSERT_TRUE(d.rows.count(y)) << c.lines;
            // Exactly one text, so an active mode replaces the key prompt on row 199 and is not
            // drawn over it.
            EXPECT_EQ(d.rows.at(y).size(), 1u) << c.lines;
            EXPECT_EQ(d.rows.at(y).front().text, text) << c.lines;
        }
        for (int y : c.empty_rows)
            EXPECT_EQ(d.rows.count(y), 0u) << c.lines << " row " << y;
    }
}

// With both flags set the two banners share one row, and the one drawn last ends up on top.
// Swapping the order of the two calls would leave the other mode's text uppermost.
TEST(HudPage, BothModesOverlapWithSunPointingLast)
{
    probe_test::ProbeBlock b;
    b.extra = "  KROT 0 1 1 293.0 293.0\n";
    const Drawn d = Draw(b, 0.0, 1024, 768);
    const auto &row = d.rows.at(199);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].text, "RW KillRot Active");
    EXPECT_EQ(row[1].text, "Auto Sun Pointing Active");
    EXPECT_EQ(row[1].colour, kYellow);
}

} // namespace
