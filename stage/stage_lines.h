// The kick stage's scenario line, "ENST": the motor and the release of the probe. The stage
// keeps these fields as its own (vantor_stage derives from the record); the report, the
// server and the tests read saved lines through the same record.
#pragma once

#include "probe/core/scenario_lines.h"

namespace vantor::stage {

// motor_status
enum MotorStatus : int {
    kMotorNotLit = 0,
    kMotorBurning = 1, // full thrust until the propellant is gone
    kMotorBurntOut = 2,
};

struct EnstLine {
    static constexpr char kKey[] = "ENST";
    int motor_status;     // MotorStatus
    int payload_released; // 1 once the probe has left

    template <class L, class Visit> static constexpr void Fields(L &l, Visit &&visit)
    {
        visit("motor_status", l.motor_status);
        visit("payload_released", l.payload_released);
    }
    bool operator==(const EnstLine &) const = default;
};

} // namespace vantor::stage
