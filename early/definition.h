// The early design's body: a bigger, heavier probe with twelve attitude thrusters.
#pragma once

#include "probe/core/vessel_definition.h"

namespace vantor::early {

inline constexpr int kEarlyRcsCount = 12;

// Body, mesh, tank, thrusters and airfoils; the dump thruster and vent stream are the probe's.
extern const probe::VesselDefinition kEarlyDefinition;

} // namespace vantor::early
