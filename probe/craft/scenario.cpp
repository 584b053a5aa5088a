// The probe's three scenario lines: "SOLP" and "LDMA" (craft_lines.h), then the core's mode
// line under "KROT".
#include "probe/craft/craft_lines.h"
#include "probe/craft/vantor_flight.h"

using vantor::craft::LdmaLine;
using vantor::craft::SolpLine;
using vantor::probe::ReadLine;
using vantor::probe::WriteLine;

void vantor_flight::clbkSaveState(FILEHANDLE scn)
{
    VESSEL2::clbkSaveState(scn);
    WriteLine(scn, static_cast<const SolpLine &>(*this));
    WriteLine(scn, static_cast<const LdmaLine &>(*this));
    SaveModeLine(scn, "KROT");
}

void vantor_flight::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        // Short-circuit evaluation offers a line to SolpLine, then LdmaLine, then the mode line,
        // and the first to accept it ends the search. What none of them takes goes to the base
        // parser.
        if (!ReadLine(line, static_cast<SolpLine &>(*this)) &&
            !ReadLine(line, static_cast<LdmaLine &>(*this)) && !LoadModeLine(line, "KROT"))
            ParseScenarioLineEx(line, status);
    }
    // Set after the whole block is read, since the records may come in either order; a missing
    // record leaves its fields unchanged.
    SetAnimation(anim_panels, panel_proc);
    SetAnimation(anim_panel_rotate, rotate_proc);
    SetAnimation(anim_boom, boom_proc);
    SetAnimation(anim_cover, cover_proc);
    SetAnimation(anim_antennas, antenna_proc);
}
