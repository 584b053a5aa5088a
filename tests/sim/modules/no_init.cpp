// A module that forgot its ovcInit export.
#include "Orbitersdk.h"

DLLCLBK const char *ModuleDate()
{
    return "Jan  1 2024";
}
