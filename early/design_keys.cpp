#include "early/design_keys.h"

namespace vantor::early {

int ApplyDesignKey(EarlyState &s, DWORD key)
{
    switch (key) {
    case OAPI_KEY_G: // the HGA has no stow command
        if (s.hga_status == kTrackStowed) s.hga_status = kTracking;
        return 1;
    case OAPI_KEY_K:
        if (s.boom_status == kBoomStowed) s.boom_status = kBoomExtending;
        if (s.efant_status == kTrackStowed) s.efant_status = kTracking;
        if (s.fpi_status == kTrackStowed) s.fpi_status = kTracking;
        return 1;
    case OAPI_KEY_V:
        // Raise from rest; lower from any later state; a negative state stays.
        if (s.periscope_status == kPeriscopeDown)
            s.periscope_status = kPeriscopeRaising;
        else if (s.periscope_status > kPeriscopeDown)
            s.periscope_status = kPeriscopeLowering;
        return 1;
    default:
        return 0;
    }
}

} // namespace vantor::early
