// The probe's three scenario lines: "SOLP" (wings and boom), "LDMA" (cover and antennas)
// and "KROT" (failure, modes and temperatures).
#include <cstdio>

#include "probe/core/scenario_lines.h"
#include "probe/craft/vantor_flight.h"

using vantor::probe::ScanFields;
using vantor::probe::ScenarioKeyIs;
using vantor::probe::WriteValues;

void vantor_flight::clbkSaveState(FILEHANDLE scn)
{
    VESSEL2::clbkSaveState(scn);
    WriteValues(scn, "SOLP", "%d %0.4f %d %0.4f %d %0.4f", panel_status, panel_proc, spare_status,
                rotate_proc, boom_status, boom_proc);
    WriteValues(scn, "LDMA", "%d %0.4f %d %0.4f", cover_status, cover_proc, antenna_status, antenna_proc);
    SaveModeLine(scn, "KROT");
}

void vantor_flight::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (ScenarioKeyIs(line, "SOLP"))
            ScanFields(line + 4, panel_status, panel_proc, spare_status, rotate_proc, boom_status, boom_proc);
        else if (ScenarioKeyIs(line, "LDMA"))
            ScanFields(line + 4, cover_status, cover_proc, antenna_status, antenna_proc);
        else if (!LoadModeLine(line, "KROT"))
            ParseScenarioLineEx(line, status);
    }
    SetAnimation(anim_panels, panel_proc);
    SetAnimation(anim_panel_rotate, rotate_proc);
    SetAnimation(anim_boom, boom_proc);
    SetAnimation(anim_cover, cover_proc);
    SetAnimation(anim_antennas, antenna_proc);
}
