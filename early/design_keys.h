// The early design's own single-key commands (G, K, V). The guards before them and the
// B and Shift + keypad 5 keys are the probe core's.
#pragma once

#include "early/early_state.h"

namespace vantor::early {

// Applies G, K or V to the deployables; 1 when the key is one of them, else 0.
int ApplyDesignKey(EarlyState &s, DWORD key);

} // namespace vantor::early
