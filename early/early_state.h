// Fields the early design has of its own, beside the probe core's shared ones
// (modes, failure, thermal fields, meshes, tank and thrusters).
#pragma once

#include "Orbitersdk.h"

namespace vantor::early {

struct EarlyState {
    ANIMATIONCOMPONENT_HANDLE hga_root_comp; // first HGA hinge, parent of the second
    ANIMATIONCOMPONENT_HANDLE fpi_root_comp; // first FPI hinge, parent of the second

    int hga_status;       // 0 stowed, 1 deployed and following the Sun's apparent size
    int boom_status;      // 0 stowed, 1 extending, 2 extended
    int fpi_status;       // 0 stowed, 1 deployed and following the Sun's apparent size
    int efant_status;     // 0 stowed, 1 deployed and following the Sun's apparent size
    int periscope_status; // 0 stowed, 1 raising, 2 raised, 3 lowering

    UINT anim_hga;
    UINT anim_boom;
    UINT anim_fpi;
    UINT anim_efant;
    UINT anim_periscope;

    double hga_proc;       // [-] 0..1 animation state
    double boom_proc;      // [-]
    double fpi_proc;       // [-]
    double efant_proc;     // [-]
    double periscope_proc; // [-]

    double periscope_timer; // [s] time stood raised; never saved, so 0 at every start

    // Defaults of the early design's own fields (animation ids and component handles are
    // set by the animation definition that follows).
    void SetEarlyDefaults()
    {
        hga_status = boom_status = fpi_status = efant_status = periscope_status = 0;
        hga_proc = boom_proc = fpi_proc = efant_proc = periscope_proc = 0.0;
        periscope_timer = 0.0;
    }
};

} // namespace vantor::early
