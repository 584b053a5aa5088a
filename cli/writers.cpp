/*
 * Writes the scenario and HUD files and makes output folders. The lower-cased extension picks the
 * HUD's form, and WriteHud treats anything but .png as a text listing, so CheckHudFile has to
 * refuse other endings beforehand.
 */
#include "cli/writers.h"

#include <system_error>

#include "cli/text.h"

namespace vantor::cli {
namespace fs = std::filesystem;
using sim::Error;
using sim::Simulation;

namespace {

std::string HudKind(const fs::path &file)
{
    // The extension keeps its dot: "hud.PNG" gives ".png", and a name without one gives an empty
    // string.
    return Lower(file.extension().string());
}

} // namespace

void CheckHudFile(const fs::path &file, std::string_view what)
{
    const std::string kind = HudKind(file);
    if (kind != ".txt" && kind != ".png")
        throw Error(std::string(what) + ": HUD file " + Quote(file.string()) + " must end in .txt or .png");
    CheckWritable(file, what);
}

void SaveScenario(Simulation &sim, const fs::path &file)
{
    WriteFileAtomically(file, sim.SaveScenarioText());
}

void WriteHud(Simulation &sim, const fs::path &file, int width, int height)
{
    if (HudKind(file) == ".png") {
        WriteThroughTemp(file, [&](const fs::path &tmp) { sim.DrawHudPng(tmp, width, height); });
        return;
    }
    WriteFileAtomically(file, sim.DrawHud(width, height).Listing());
}

void MakeDirs(const fs::path &dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The outcome is judged by whether the folder now exists, not by the error code, so a folder
    // already there passes and a plain file of that name fails.
    if (!fs::is_directory(dir, ec)) throw Failure("cannot make directory " + Quote(dir.string()));
}

} // namespace vantor::cli
