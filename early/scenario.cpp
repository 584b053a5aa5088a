// The early design's scenario lines: "ANTS" and "FPMA" for its deployables, "KRTP" for the
// modes and temperatures (the core's line under this design's key).
#include <cstdio>

#include "early/vantor_early.h"
#include "probe/core/scenario_lines.h"

namespace {

using vantor::probe::ScanFields;
using vantor::probe::ScenarioKeyIs;
using vantor::probe::WriteValues;

constexpr char kModeKey[] = "KRTP";

} // namespace

void vantor_early::clbkSaveState(FILEHANDLE scn)
{
    VESSEL2::clbkSaveState(scn);
    WriteValues(scn, "ANTS", "%d %0.4f %d %0.4f %d %0.4f", hga_status, hga_proc, boom_status, boom_proc,
                periscope_status, periscope_proc);
    WriteValues(scn, "FPMA", "%d %0.4f %d %0.4f", fpi_status, fpi_proc, efant_status, efant_proc);
    SaveModeLine(scn, kModeKey);
}

void vantor_early::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (ScenarioKeyIs(line, "ANTS"))
            ScanFields(line + 4, hga_status, hga_proc, boom_status, boom_proc, periscope_status,
                       periscope_proc);
        else if (ScenarioKeyIs(line, "FPMA"))
            ScanFields(line + 4, fpi_status, fpi_proc, efant_status, efant_proc);
        else if (!LoadModeLine(line, kModeKey))
            ParseScenarioLineEx(line, status);
    }
    // The periscope is shown by the first step unless it is stowed.
    SetAnimation(anim_hga, hga_proc);
    SetAnimation(anim_boom, boom_proc);
    SetAnimation(anim_fpi, fpi_proc);
    SetAnimation(anim_efant, efant_proc);
}
