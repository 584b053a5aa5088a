#include "early/design_keys.h"

namespace vantor::early {

int ApplyDesignKey(EarlyState &s, DWORD key)
{
    switch (key) {
    case OAPI_KEY_G: // the HGA has no stow command
        if (s.hga_status == 0) s.hga_status = 1;
        return 1;
    case OAPI_KEY_K:
        if (s.boom_status == 0) s.boom_status = 1;
        if (s.efant_status == 0) s.efant_status = 1;
        if (s.fpi_status == 0) s.fpi_status = 1;
        return 1;
    case OAPI_KEY_V:
        // Raise from rest; lower from any later state; a negative state stays.
        if (s.periscope_status == 0)
            s.periscope_status = 1;
        else if (s.periscope_status > 0)
            s.periscope_status = 3;
        return 1;
    default:
        return 0;
    }
}

} // namespace vantor::early
