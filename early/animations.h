// The early design's five animations. The transform records and their group lists are
// module-wide: built at the first vessel's definition and handed to every later vessel
// (the host keeps pointers to them).
#pragma once

#include "early/early_state.h"

namespace vantor::early {

// Creates anim_hga, anim_boom, anim_fpi, anim_efant and anim_periscope on mesh index 0 in
// that order, and keeps the two root component handles.
void DefineEarlyAnimations(const VESSEL &v, EarlyState &s);

} // namespace vantor::early
