// The early design's own scenario lines: "ANTS" (the high-gain antenna, the boom and the
// periscope) and "FPMA" (the FPI arm and the electric-field antennas), with their states.
// EarlyState derives from both records, so the design keeps these fields as its own; the
// report, the server and the tests read saved lines through the same records.
#pragma once

#include "probe/core/scenario_lines.h"

namespace vantor::early {

// hga_status, fpi_status, efant_status: once deployed they follow the Sun's apparent size.
enum TrackingStatus : int {
    kTrackStowed = 0,
    kTracking = 1,
};

// boom_status
enum BoomStatus : int {
    kBoomStowed = 0,
    kBoomExtending = 1,
    kBoomExtended = 2,
};

// periscope_status: it stands raised for a while, then lowers itself.
enum PeriscopeStatus : int {
    kPeriscopeDown = 0,
    kPeriscopeRaising = 1,
    kPeriscopeRaised = 2,
    kPeriscopeLowering = 3,
};

struct AntsLine {
    static constexpr char kKey[] = "ANTS";
    int hga_status;        // TrackingStatus
    double hga_proc;       // [-] 0..1 animation state
    int boom_status;       // BoomStatus
    double boom_proc;      // [-]
    int periscope_status;  // PeriscopeStatus
    double periscope_proc; // [-]

    template <class L, class Visit> static constexpr void Fields(L &l, Visit &&visit)
    {
        visit("hga_status", l.hga_status);
        visit("hga_proc", l.hga_proc);
        visit("boom_status", l.boom_status);
        visit("boom_proc", l.boom_proc);
        visit("periscope_status", l.periscope_status);
        visit("periscope_proc", l.periscope_proc);
    }
    bool operator==(const AntsLine &) const = default;
};

struct FpmaLine {
    static constexpr char kKey[] = "FPMA";
    int fpi_status;    // TrackingStatus
    double fpi_proc;   // [-]
    int efant_status;  // TrackingStatus
    double efant_proc; // [-]

    template <class L, class Visit> static constexpr void Fields(L &l, Visit &&visit)
    {
        visit("fpi_status", l.fpi_status);
        visit("fpi_proc", l.fpi_proc);
        visit("efant_status", l.efant_status);
        visit("efant_proc", l.efant_proc);
    }
    bool operator==(const FpmaLine &) const = default;
};

} // namespace vantor::early
