/*
 * Draws the probe's HUD page: flux, remaining delta-v, control modes, key prompts and the heat
 * balance of bus and TPS. ProbeCore::clbkDrawHUD gathers the live state into a HudView and hands
 * it to DrawProbePage, which formats each entry as a coloured HudText and places it through Page.
 * Colour follows sign or temperature range: blue for negative or cold, red for positive or hot,
 * green otherwise.
 */
#include "probe/core/hud_page.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "probe/core/hud_layout.h"
#include "probe/core/probe_core.h"

namespace vantor::probe {

namespace {

// Rows of the nominal 768-line page.
enum Row {
    // Rows are 16 nominal lines apart; the step from 328 to 360 leaves one row blank between the
    // bus and TPS blocks.
    kFluxRow = 152,
    kDeltaVRow = 168,
    kWheelRow = 184,
    kModeRow = 200,
    kGRow = 216,
    kKRow = 232,
    kVRow = 248,
    kBusTempRow = 264,
    kBusPassiveRow = 280,
    kBusCtrlRow = 296,
    kBusTransferRow = 312,
    kBusTotalRow = 328,
    kTpsTempRow = 360,
    kTpsPassiveRow = 376,
    kTpsCtrlRow = 392,
    kTpsTransferRow = 408,
    kTpsTotalRow = 424,
};

__attribute__((format(printf, 2, 3))) HudText Format(DWORD colour, const char *format, ...)
{
    HudText t{};
    t.colour = colour;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(t.text, sizeof t.text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a cut text must be limited to
    // the buffer size less its terminator. An encoding error gives an empty text.
    t.len = n < 0 ? 0 : (n < static_cast<int>(sizeof t.text) ? n : static_cast<int>(sizeof t.text) - 1);
    return t;
}

class Page {
public:
    Page(oapi::Sketchpad &skp, const HUDPAINTSPEC &hps) : skp_(skp), place_(hud::PlacementFor(hps))
    {
        // The average letter width sets the value column 32 characters right of the label margin:
        // with 8 px letters, xv_ is xl_ + 256.
        const int cw = static_cast<int>(skp_.GetTextWidth("abcdefghijklmnopqrstuvwxyz", 26) / 26);
        xl_ = place_.LabelX();
        xv_ = place_.dx + 10 + 32 * cw;
    }

    void Label(int row, const HudText &t)
    {
        skp_.SetTextColor(t.colour);
        skp_.Text(xl_, place_.Row(row), t.text, t.len);
    }
    // The text goes through "%s", so a percent sign in it prints as it stands.
    void Label(int row, DWORD colour, const char *text) { Label(row, Format(colour, "%s", text)); }
    // Right-aligned at the value column; the surface is left aligned again afterwards.
    void Value(int row, const HudText &t)
    {
        skp_.SetTextColor(t.colour);
        skp_.SetTextAlign(oapi::Sketchpad::RIGHT, oapi::Sketchpad::TOP);
        skp_.Text(xv_, place_.Row(row), t.text, t.len);
        skp_.SetTextAlign(oapi::Sketchpad::LEFT, oapi::Sketchpad::TOP);
    }

private:
    oapi::Sketchpad &skp_;
    hud::Placement place_;
    int xl_ = 0, xv_ = 0;
};

// The control power's mode word, drawn in the label column; none for zero.
void ModeWord(Page &page, int row, double power_w)
{
    // The leading spaces carry the word past the caption already drawn on this row.
    if (power_w < 0) page.Label(row, hud::kBlue, "                                 RADIATORS");
    if (power_w > 0) page.Label(row, hud::kRed, "                                 HEATERS");
}

} // namespace

// Zeros print as "+0", never "+-0", whatever the sign bit of the stored zero.
HudText PowerText(double power_w)
{
    // Colour goes by the sign before rounding: 0.4 W prints "+0 W" in red. A negative number
    // brings its own minus sign, so only the other branches write a plus.
    if (power_w < 0) return Format(hud::kBlue, "%0.0f W", power_w);
    if (power_w > 0) return Format(hud::kRed, "+%0.0f W", power_w);
    return Format(hud::kGreen, "+%0.0f W", power_w == 0 ? 0.0 : power_w);
}

HudText RateText(double rate_k_s)
{
    // The literal is split after \xB0 because a hex escape takes in every hex digit that follows,
    // and the C of "C/s" is one.
    if (rate_k_s < 0)
        return Format(hud::kBlue,
                      "                     %0.3f \xB0"
                      "C/s",
                      rate_k_s);
    if (rate_k_s > 0)
        return Format(hud::kRed,
                      "                     +%0.3f \xB0"
                      "C/s",
                      rate_k_s);
    return Format(hud::kGreen,
                  "                     +%0.3f \xB0"
                  "C/s",
                  rate_k_s == 0 ? 0.0 : rate_k_s);
}

HudText TempText(double temp_k, double cold_k, double hot_k)
{
    // Limits are compared in kelvin, and a temperature equal to either limit is green; only the
    // printed number is shifted to Celsius.
    const DWORD colour = temp_k < cold_k ? hud::kBlue : (temp_k > hot_k ? hud::kRed : hud::kGreen);
    return Format(colour,
                  "         %0.1f \xB0"
                  "C",
                  temp_k - kHudPage.celsius_offset);
}

double RemainingDeltaV(double empty_kg, double propellant_kg, double isp)
{
    // The rocket equation with isp as exhaust speed in m/s, so no standard gravity appears. With
    // 500 kg empty, 500 kg of propellant and 3000 m/s it gives 3000 ln 2, about 2079 m/s. An empty
    // tank gives 0; the empty mass must be above zero.
    return isp * std::log((empty_kg + propellant_kg) / empty_kg);
}

void DrawProbePage(oapi::Sketchpad &skp, const HUDPAINTSPEC &hps, const HudView &v, const HudPageParams &p)
{
    Page page(skp, hps);
    // The thermal state must be set, while the vessel may be null: the delta-v stored in the view
    // is then shown instead.
    const ThermalState &th = *v.thermal;

    page.Label(kFluxRow, Format(hud::kYellow, "Solar Flux %0.0f W/m\xB2", v.solar_flux));
    const double delta_v =
        v.vessel != nullptr
            ? RemainingDeltaV(v.vessel->GetEmptyMass(), v.vessel->GetPropellantMass(v.propellant), p.dv_isp)
            : v.delta_v;
    page.Label(kDeltaVRow, Format(hud::kGreen, "Remaining dV = %0.2f m/s", delta_v));
    page.Label(kWheelRow, hud::kGreen, "Reaction Wheel Att.Ctrl. = SHIFT+NUMPAD");
    if (v.killrot_active == 1) page.Label(kModeRow, hud::kYellow, "RW KillRot Active");
    if (v.sunpoint_active == 1) page.Label(kModeRow, hud::kYellow, "Auto Sun Pointing Active");
    // The key hint shares its row with the two mode messages, so it appears only while both modes
    // are off.
    if (v.sunpoint_active == 0 && v.killrot_active == 0)
        page.Label(kModeRow, hud::kGreen, "B = Auto Sun Pointing");
    const int prompt_rows[3] = {kGRow, kKRow, kVRow};
    for (int i = 0; i < 3; ++i)
        if (v.prompts[i] != nullptr) page.Label(prompt_rows[i], hud::kGreen, v.prompts[i]);

    page.Label(kBusTempRow, hud::kGreen, "Bus Temp");
    // Caption, temperature and rate are three texts drawn from the same left edge; the leading
    // spaces in the last two keep them apart.
    page.Label(kBusTempRow, TempText(th.bus_temp, p.bus_cold, p.bus_hot));
    page.Label(kBusTempRow, RateText(th.bus_temp_rate));
    page.Label(kBusPassiveRow, hud::kGreen, "Bus Passive Heatflow");
    page.Value(kBusPassiveRow, PowerText(th.bus_passive_flow));
    page.Label(kBusCtrlRow, hud::kGreen, "Bus Thermal Ctrl.");
    ModeWord(page, kBusCtrlRow, th.bus_ctrl_power);
    page.Value(kBusCtrlRow, PowerText(th.bus_ctrl_power));
    // The stored transfer is shown here with its own sign and negated on the TPS row: 50 W reads
    // "+50 W" in red here and "-50 W" in blue there.
    page.Label(kBusTransferRow, hud::kGreen, "Bus->TPS Heat Trans");
    page.Value(kBusTransferRow, PowerText(th.transfer_power));
    page.Label(kBusTotalRow, hud::kGreen, "Bus Total Heating");
    page.Value(kBusTotalRow, PowerText(th.bus_total_heating));

    page.Label(kTpsTempRow, hud::kGreen, "TPS Temp");
    page.Label(kTpsTempRow, TempText(th.tps_temp, p.tps_cold, p.tps_hot));
    page.Label(kTpsTempRow, RateText(th.tps_temp_rate));
    page.Label(kTpsPassiveRow, hud::kGreen, "TPS Passive Heatflow");
    page.Value(kTpsPassiveRow, PowerText(th.tps_passive_flow));
    page.Label(kTpsCtrlRow, hud::kGreen, "TPS Thermal Ctrl.");
    ModeWord(page, kTpsCtrlRow, th.tps_ctrl_power);
    page.Value(kTpsCtrlRow, PowerText(th.tps_ctrl_power));
    page.Label(kTpsTransferRow, hud::kGreen, "TPS->Bus Heat Trans");
    // The TPS receives the negated transfer; a zero transfer prints the stored zero.
    page.Value(kTpsTransferRow, PowerText(th.transfer_power == 0 ? th.transfer_power : -th.transfer_power));
    page.Label(kTpsTotalRow, hud::kGreen, "TPS Total Heating");
    page.Value(kTpsTotalRow, PowerText(th.tps_total_heating));
}

bool ProbeCore::clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp)
{
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    if (hps == nullptr || skp == nullptr) return true;
    // Value initialisation leaves the prompts null, and a slot that no prompt fills below leaves
    // its row blank.
    HudView view{};
    view.solar_flux = solar_flux;
    view.vessel = this;
    view.propellant = ph_main;
    view.killrot_active = killrot_active;
    view.sunpoint_active = sunpoint_active;
    for (int i = 0; i < design.prompt_count; ++i) {
        const HudPrompt &prompt = design.prompts[i];
        // The range test comes first, so a slot outside 0 to 2 neither reaches PromptState nor
        // indexes the array. If several prompts match one slot, the last wins.
        if (prompt.slot >= 0 && prompt.slot < 3 && PromptState(prompt.slot) == prompt.state)
            view.prompts[prompt.slot] = prompt.text;
    }
    view.thermal = this;
    DrawProbePage(*skp, *hps, view);
    return true;
}

} // namespace vantor::probe
