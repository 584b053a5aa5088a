// Everything a vessel module needs from the host binding.
#pragma once

#include "DrawAPI.h"
#include "OrbiterAPI.h"
#include "VesselAPI.h"

// Exports every vessel module provides (C linkage, found by name):
//   DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel);
//   DLLCLBK void ovcExit(VESSEL *vessel);
//   DLLCLBK const char *ModuleDate();
// GetModuleVersion and the load/unload glue come from the vantor_module_glue library.
DLLCLBK int GetModuleVersion();
