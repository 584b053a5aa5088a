// What the run command writes besides telemetry: the scenario and HUD files, each through a
// temporary renamed into place (files.h), and the checks on them made before flying.
#pragma once

#include <filesystem>
#include <string_view>

#include "cli/files.h"
#include "sim/simulation.h"

namespace vantor::cli {

// As CheckWritable, and the name ends in .txt or .png.
void CheckHudFile(const std::filesystem::path &file, std::string_view what);
// The scenario as it stands; Failure when it cannot be written (the target is left as it was).
void SaveScenario(sim::Simulation &sim, const std::filesystem::path &file);
// The focus vessel's HUD: a .png image (exactly the page) or a .txt listing of the draw calls.
void WriteHud(sim::Simulation &sim, const std::filesystem::path &file, int width, int height);
// The folder and its parents; Failure when it cannot be made.
void MakeDirs(const std::filesystem::path &dir);

} // namespace vantor::cli
