// The probe's own scenario lines: "SOLP" (the wings and the magnetometer boom) and "LDMA"
// (the instrument cover and the electric-field antennas), with their states. The probe keeps
// these fields as its own (vantor_flight derives from both records); the report, the server
// and the tests read saved lines through the same records.
#pragma once

#include "probe/core/scenario_lines.h"

namespace vantor::craft {

// panel_status
enum PanelStatus : int {
    kPanelStowed = 0,
    kPanelDeploying = 1,
    kPanelDeployed = 2, // extension follows the Sun distance, rotation tracks the Sun
    kPanelRetracting = 3,
    kPanelTurningBack = 4, // the wings turn back to their stowed angle, then retract
};

// boom_status, antenna_status, cover_status: a one-way sequence.
enum OneWayStatus : int {
    kStowed = 0, // the cover: closed
    kMoving = 1,
    kOut = 2, // the cover: open
};

struct SolpLine {
    static constexpr char kKey[] = "SOLP";
    int panel_status;   // PanelStatus
    double panel_proc;  // [-] 0..1 state of anim_panels
    int spare_status;   // only saved and read back
    double rotate_proc; // [-] 0..1, one full turn of the wings
    int boom_status;    // OneWayStatus
    double boom_proc;   // [-]

    template <class L, class Visit> static constexpr void Fields(L &l, Visit &&visit)
    {
        visit("panel_status", l.panel_status);
        visit("panel_proc", l.panel_proc);
        visit("spare_status", l.spare_status);
        visit("rotate_proc", l.rotate_proc);
        visit("boom_status", l.boom_status);
        visit("boom_proc", l.boom_proc);
    }
    bool operator==(const SolpLine &) const = default;
};

struct LdmaLine {
    static constexpr char kKey[] = "LDMA";
    int cover_status;    // OneWayStatus
    double cover_proc;   // [-]
    int antenna_status;  // OneWayStatus
    double antenna_proc; // [-]

    template <class L, class Visit> static constexpr void Fields(L &l, Visit &&visit)
    {
        visit("cover_status", l.cover_status);
        visit("cover_proc", l.cover_proc);
        visit("antenna_status", l.antenna_status);
        visit("antenna_proc", l.antenna_proc);
    }
    bool operator==(const LdmaLine &) const = default;
};

} // namespace vantor::craft
