// Per-vessel telemetry: one CSV per vessel, a row when the vessel appears and after every
// frame that reaches the next multiple of the cadence. Rows reach the disk at the end of the
// frame that made them; a write that fails is noticed then, and the file is cut back to its
// last whole row.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulation.h"

namespace vantor::cli {

// The host's columns, with their units; the module's values follow (KROT_1, KROT_2, ...).
inline constexpr std::string_view kTelemetryHeader =
    "t_s,mjd,ref,x_m,y_m,z_m,vx_m_s,vy_m_s,vz_m_s,alpha_rad,beta_rad,gamma_rad,wx_rad_s,wy_rad_s,wz_rad_s,"
    "mass_kg,propellant_kg,sun_distance_au,speed_m_s";

// Characters other than letters, digits, '.', '_' and '-' become '_'.
std::string TelemetryFileStem(std::string_view vessel);

class TelemetryWriter : public sim::FrameObserver {
public:
    // `what` starts its messages: the option that named the folder ("--telemetry"), or empty
    // for a folder of the command's own (a report's).
    TelemetryWriter(sim::Simulation &sim, std::filesystem::path dir, double every_s,
                    std::string what = "--telemetry");
    ~TelemetryWriter() override;
    TelemetryWriter(const TelemetryWriter &) = delete;
    TelemetryWriter &operator=(const TelemetryWriter &) = delete;

    void OnVesselAdded(std::string_view name) override;
    void OnFrame() override;
    // Registers vessels present but not yet seen (those loaded from the scenario).
    void AddPresentVessels();
    // Writes the rows made since the last call; Failure (the files cut back to their last
    // whole row) when a write failed, now or during the frame.
    void Flush();

private:
    struct Track;
    void Sample(Track &track);
    void WritePending(Track &track);
    sim::Simulation &sim_;
    std::filesystem::path dir_;
    double every_s_;
    OBJHANDLE sun_ = nullptr;
    std::vector<std::unique_ptr<Track>> tracks_;
    std::string what_;  // for messages
    std::string error_; // the first failure, reported by Flush
};

} // namespace vantor::cli
