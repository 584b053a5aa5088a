// The stage's scenario line and its HUD page.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <strings.h>

#include "probe/core/hud_layout.h"
#include "stage/vantor_stage.h"

namespace {

// Reads one decimal integer the way "%d" does (white space, optional sign, digits) and
// advances p past it. A missing number or one beyond the int range is unreadable:
// false, and out is left as it was.
bool ScanInt(const char *&p, int &out)
{
    const char *q = p;
    while (std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    const char *digits = q;
    while (std::isdigit(static_cast<unsigned char>(*q)))
        ++q;
    if (q == digits) return false;
    long long magnitude = 0;
    const auto [end, ec] = std::from_chars(digits, q, magnitude);
    if (ec != std::errc() || end != q) return false;
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int>(value);
    p = q;
    return true;
}

} // namespace

void vantor_stage::clbkSaveState(FILEHANDLE scn)
{
    VESSEL2::clbkSaveState(scn);
    char key[] = "ENST";
    char value[32];
    std::snprintf(value, sizeof value, "%d %d", motor_status, payload_released);
    oapiWriteScenario_string(scn, key, value);
}

void vantor_stage::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (strncasecmp(line, "ENST", 4) == 0) {
            // An unreadable number ends the line: the fields from it on keep their values.
            const char *p = line + 4;
            if (ScanInt(p, motor_status)) ScanInt(p, payload_released);
        } else {
            ParseScenarioLineEx(line, status);
        }
    }
}

bool vantor_stage::clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp)
{
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    const vantor::hud::Placement place = vantor::hud::PlacementFor(*hps);
    skp->SetTextColor(vantor::hud::kGreen);

    const double m_e = GetEmptyMass();                  // [kg]
    const double m_solid = GetPropellantMass(ph_solid); // [kg]
    const double m_rcs = GetPropellantMass(ph_rcs);     // [kg]
    // dv = hud_isp * ln((m_e + m_solid + m_rcs) / (m_e + m_rcs)); attitude propellant is carried mass
    const double dv = kStage.hud_isp * std::log((m_e + m_solid + m_rcs) / (m_e + m_rcs)); // [m/s]

    char text[64];
    int len = std::snprintf(text, sizeof text, "Remaining dV = %0.2f m/s", dv);
    skp->Text(place.LabelX(), place.Row(168), text, len);

    skp->SetTextColor(vantor::hud::kGreen);
    len = std::snprintf(text, sizeof text, "Jettison Payload = J");
    skp->Text(place.LabelX(), place.Row(200), text, len);
    return true;
}
