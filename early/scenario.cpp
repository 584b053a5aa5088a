// The early design's scenario lines: "ANTS" and "FPMA" for its deployables (early_lines.h),
// then the core's mode line under this design's key, "KRTP".
#include "early/early_lines.h"
#include "early/vantor_early.h"

namespace {

using vantor::early::AntsLine;
using vantor::early::FpmaLine;
using vantor::probe::ReadLine;
using vantor::probe::WriteLine;

constexpr char kModeKey[] = "KRTP";

} // namespace

void vantor_early::clbkSaveState(FILEHANDLE scn)
{
    VESSEL2::clbkSaveState(scn);
    WriteLine(scn, static_cast<const AntsLine &>(*this));
    WriteLine(scn, static_cast<const FpmaLine &>(*this));
    SaveModeLine(scn, kModeKey);
}

void vantor_early::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (!ReadLine(line, static_cast<AntsLine &>(*this)) &&
            !ReadLine(line, static_cast<FpmaLine &>(*this)) && !LoadModeLine(line, kModeKey))
            ParseScenarioLineEx(line, status);
    }
    // The periscope is shown by the first step unless it is stowed.
    SetAnimation(anim_hga, hga_proc);
    SetAnimation(anim_boom, boom_proc);
    SetAnimation(anim_fpi, fpi_proc);
    SetAnimation(anim_efant, efant_proc);
}
