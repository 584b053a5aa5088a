// A module whose ovcInit gives no vessel.
#include "Orbitersdk.h"

DLLCLBK VESSEL *ovcInit(OBJHANDLE, int)
{
    return nullptr;
}
DLLCLBK void ovcExit(VESSEL *) {}
DLLCLBK const char *ModuleDate()
{
    return "Jan  1 2024";
}
