// The stage's scenario line (stage_lines.h) and its HUD page.
#include <cmath>
#include <cstdio>

#include "probe/core/hud_layout.h"
#include "stage/vantor_stage.h"

void vantor_stage::clbkSaveState(FILEHANDLE scn)
{
    VESSEL2::clbkSaveState(scn);
    vantor::probe::WriteLine(scn, static_cast<const EnstLine &>(*this));
}

// Each line is offered to the ENST record first, and what that does not take goes to the host's
// parser; without this the vessel's standard state would not be restored. The mounted probe's mesh
// and mass are put right later, in clbkPostCreation.
void vantor_stage::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line))
        if (!vantor::probe::ReadLine(line, static_cast<EnstLine &>(*this))) ParseScenarioLineEx(line, status);
}

bool vantor_stage::clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp)
{
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    const vantor::hud::Placement place = vantor::hud::PlacementFor(*hps);
    skp->SetTextColor(vantor::hud::kGreen);

    // The empty mass includes the probe until its release. With full tanks and the probe mounted
    // the ratio is 2848.5 / 836.7, giving about 3510 m/s; with the motor empty the ratio is 1 and
    // the figure 0.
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
