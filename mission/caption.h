// The report's HUD images: the module's page as drawn, with a caption band added below it
// (the page keeps its size), so that an image reads on its own.
#pragma once

#include <filesystem>
#include <string>

#include "sim/simulation.h"

namespace vantor::mission {

struct HudCaption {
    std::string lines[2]; // vessel, date, time, warp; Sun distance and speed
};

// The focus vessel's page of width x height, and a band of band_height below it.
void WriteCaptionedHud(sim::Simulation &sim, const std::filesystem::path &file, int width, int height,
                       int band_height, const HudCaption &caption);

} // namespace vantor::mission
