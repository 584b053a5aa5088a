// The single-key commands every probe design shares: the failure and release guards, the
// Shift + keypad 5 kill-rotation toggle, the Ctrl guard and the B Sun-pointing toggle. The
// design handles its deployment keys (G, K, V) after these.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

enum class KeyRoute {
    kIgnore,         // not consumed, no effect
    kKillRotToggle,  // consumed
    kSunPointToggle, // consumed
    kDesign,         // the design's key handler decides
};

KeyRoute RouteKey(int failure_status, DWORD key, bool down, const char *kstate);

// Switching one attitude mode on switches the other off; switching off leaves the other.
// A value other than 0 and 1 is left as it is.
void ToggleKillRotation(int &killrot_active, int &sunpoint_active);
void ToggleSunPointing(int &sunpoint_active, int &killrot_active);

} // namespace vantor::probe
