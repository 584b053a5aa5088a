// What the run command writes: output checks made before flying, files written through a
// temporary renamed into place, HUD files, and the per-vessel telemetry.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/sim/simulation.h"

namespace vantor::cli {

// Output files go into directories that exist; found out before the run, not after it.
void CheckWritable(const std::filesystem::path &file, std::string_view what);
// As CheckWritable, and the name ends in .txt or .png.
void CheckHudFile(const std::filesystem::path &file, std::string_view what);
// Written beside the target and renamed into place, so a failed write never leaves half a file.
void WriteFileAtomically(const std::filesystem::path &file, std::string_view text);
// The focus vessel's HUD: a .png image or a .txt listing of the draw calls.
void WriteHud(sim::Simulation &sim, const std::filesystem::path &file, int width, int height);
// The folder and its parents; throws Error when it cannot be made.
void MakeDirs(const std::filesystem::path &dir);

// Characters other than letters, digits, '.', '_' and '-' become '_'.
std::string TelemetryFileStem(std::string_view vessel);

// One CSV per vessel: a row when the vessel appears and after every frame that reaches
// the next multiple of the cadence.
class TelemetryWriter : public sim::FrameObserver {
public:
    TelemetryWriter(sim::Simulation &sim, std::filesystem::path dir, double every_s);
    ~TelemetryWriter() override;
    TelemetryWriter(const TelemetryWriter &) = delete;
    TelemetryWriter &operator=(const TelemetryWriter &) = delete;

    void OnVesselAdded(std::string_view name) override;
    void OnFrame() override;
    // Registers vessels present but not yet seen (those loaded from the scenario).
    void AddPresentVessels();
    void Flush();

private:
    struct Track;
    void Sample(Track &track);
    sim::Simulation &sim_;
    std::filesystem::path dir_;
    double every_s_;
    std::vector<std::unique_ptr<Track>> tracks_;
};

} // namespace vantor::cli
