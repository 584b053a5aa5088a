/*
 * Sorts buffered key presses into those the core answers itself and those left to the design.
 * RouteKey decides without side effects; clbkConsumeBufferedKey acts on the result, either
 * flipping a mode through a toggle, which clears the other mode before setting its own, or calling
 * DeploymentKey.
 */
#include "probe/core/keys.h"

#include "probe/core/probe_core.h"

namespace vantor::probe {

KeyRoute RouteKey(int failure_status, DWORD key, bool down, const char *kstate)
{
    if (failure_status == kFailed) return KeyRoute::kIgnore; // a restored, unapplied failure does not block
    if (!down) return KeyRoute::kIgnore;
    // Shift before Ctrl: Shift + Ctrl + keypad 5 still toggles kill-rotation.
    if (KEYMOD_SHIFT(kstate)) return key == OAPI_KEY_NUMPAD5 ? KeyRoute::kKillRotToggle : KeyRoute::kIgnore;
    // Standing ahead of the B test, this keeps Ctrl + B from toggling Sun pointing and hides Ctrl
    // combinations from the design.
    if (KEYMOD_CONTROL(kstate)) return KeyRoute::kIgnore;
    if (key == OAPI_KEY_B) return KeyRoute::kSunPointToggle;
    return KeyRoute::kDesign;
}

void ToggleKillRotation(int &killrot_active, int &sunpoint_active)
{
    if (killrot_active == 0) {
        sunpoint_active = 0;
        killrot_active = 1;
    } else if (killrot_active == 1) {
        killrot_active = 0;
    }
}

void ToggleSunPointing(int &sunpoint_active, int &killrot_active)
{
    if (sunpoint_active == 0) {
        killrot_active = 0;
        sunpoint_active = 1;
    } else {
        sunpoint_active = 0;
    }
}

int ProbeCore::clbkConsumeBufferedKey(DWORD key, bool down, char *kstate)
{
    switch (RouteKey(failure_status, key, down, kstate)) {
    case KeyRoute::kIgnore:
        return 0;
    case KeyRoute::kKillRotToggle:
        ToggleKillRotation(killrot_active, sunpoint_active);
        return 1;
    case KeyRoute::kSunPointToggle:
        ToggleSunPointing(sunpoint_active, killrot_active);
        return 1;
    case KeyRoute::kDesign:
        break;
    }
    // Only kDesign gets here, so DeploymentKey sees presses without Shift or Ctrl, and its result
    // decides whether the key is consumed.
    return DeploymentKey(key);
}

} // namespace vantor::probe
