// Fields the early design has of its own, beside the probe core's shared ones
// (modes, failure, thermal fields, meshes, tank and thrusters): its deployables' states are
// those of its scenario lines (early_lines.h), under the same names.
#pragma once

#include "Orbitersdk.h"
#include "early/early_lines.h"

namespace vantor::early {

struct EarlyState : AntsLine, FpmaLine {
    ANIMATIONCOMPONENT_HANDLE hga_root_comp; // first HGA hinge, parent of the second
    ANIMATIONCOMPONENT_HANDLE fpi_root_comp; // first FPI hinge, parent of the second

    UINT anim_hga;
    UINT anim_boom;
    UINT anim_fpi;
    UINT anim_efant;
    UINT anim_periscope;

    double periscope_timer; // [s] time stood raised; never saved, so 0 at every start

    // Defaults of the early design's own fields (animation ids and component handles are
    // set by the animation definition that follows).
    void SetEarlyDefaults()
    {
        hga_status = fpi_status = efant_status = kTrackStowed;
        boom_status = kBoomStowed;
        periscope_status = kPeriscopeDown;
        hga_proc = boom_proc = fpi_proc = efant_proc = periscope_proc = 0.0;
        periscope_timer = 0.0;
    }
};

} // namespace vantor::early
