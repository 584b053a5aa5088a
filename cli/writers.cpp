#include "writers.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <system_error>

#include "script.h"
#include "text.h"

namespace vantor::cli {
namespace fs = std::filesystem;
using sim::Error;
using sim::Simulation;
using sim::VesselSample;

namespace {

std::string HudKind(const fs::path &file)
{
    return Lower(file.extension().string());
}

} // namespace

void CheckWritable(const fs::path &file, std::string_view what)
{
    if (file.filename().empty())
        throw Error(std::string(what) + ": " + Quote(file.string()) + " names no file");
    const fs::path dir = file.parent_path();
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec))
        throw Error(std::string(what) + ": cannot write " + Quote(file.string()) + ": no directory " +
                    Quote(dir.string()));
    if (fs::is_directory(file, ec))
        throw Error(std::string(what) + ": cannot write " + Quote(file.string()) + ": it is a directory");
}

void CheckHudFile(const fs::path &file, std::string_view what)
{
    const std::string kind = HudKind(file);
    if (kind != ".txt" && kind != ".png")
        throw Error(std::string(what) + ": HUD file " + Quote(file.string()) + " must end in .txt or .png");
    CheckWritable(file, what);
}

void WriteFileAtomically(const fs::path &file, std::string_view text)
{
    const fs::path tmp = fs::path(file.string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw Error("cannot write " + Quote(file.string()));
        }
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Error("cannot write " + Quote(file.string()) + ": " + ec.message());
    }
}

void WriteHud(Simulation &sim, const fs::path &file, int width, int height)
{
    if (HudKind(file) == ".png") {
        const fs::path tmp = fs::path(file.string() + ".tmp");
        sim.DrawHudPng(tmp, width, height);
        std::error_code ec;
        fs::rename(tmp, file, ec);
        if (ec) {
            fs::remove(tmp, ec);
            throw Error("cannot write " + Quote(file.string()) + ": " + ec.message());
        }
        return;
    }
    WriteFileAtomically(file, sim.DrawHud(width, height).Listing());
}

void MakeDirs(const fs::path &dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) throw Error("cannot make directory " + Quote(dir.string()));
}

// --- Telemetry -------------------------------------------------------------------

std::string TelemetryFileStem(std::string_view vessel)
{
    std::string stem(vessel);
    for (char &c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) c = '_';
    }
    return stem;
}

struct TelemetryWriter::Track {
    std::string vessel;
    fs::path file;
    std::ofstream out;
    std::vector<std::pair<std::string, size_t>> columns; // module key, 0-based value index
    double next_index = 0;                               // next sample at next_index x every_s
};

TelemetryWriter::TelemetryWriter(Simulation &sim, fs::path dir, double every_s)
    : sim_(sim), dir_(std::move(dir)), every_s_(every_s)
{
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_, ec))
        throw Error("--telemetry: cannot make directory " + Quote(dir_.string()));
    sim_.AddObserver(this);
}

TelemetryWriter::~TelemetryWriter() = default;

void TelemetryWriter::AddPresentVessels()
{
    for (const std::string &name : sim_.VesselNames())
        OnVesselAdded(name);
}

void TelemetryWriter::OnVesselAdded(std::string_view name)
{
    for (const auto &t : tracks_)
        if (t->vessel == name) return;
    auto track = std::make_unique<Track>();
    track->vessel = std::string(name);
    // Two names may clean up to the same file name; the later vessel gets a numbered one.
    const std::string stem = TelemetryFileStem(name);
    std::string file = stem + ".csv";
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(tracks_.begin(), tracks_.end(),
                                       [&](const auto &t) { return t->file.filename() == file; });
        if (!taken) break;
        file = stem + "_" + std::to_string(n) + ".csv";
    }
    track->file = dir_ / file;
    track->out.open(track->file, std::ios::binary | std::ios::trunc);
    if (!track->out) throw Error("--telemetry: cannot write " + Quote(track->file.string()));
    tracks_.push_back(std::move(track));
    Sample(*tracks_.back());
}

void TelemetryWriter::OnFrame()
{
    const double t = sim_.SimTime();
    for (const auto &track : tracks_)
        if (t >= track->next_index * every_s_ - kTimeTolerance && sim_.Vessel(track->vessel)) Sample(*track);
}

void TelemetryWriter::Sample(Track &track)
{
    const VesselSample s = sim_.Sample(track.vessel);
    const std::vector<std::pair<std::string, std::string>> lines = sim_.ModuleLines(track.vessel);

    // The module's values, numbered per key in the order written.
    std::vector<std::pair<std::pair<std::string, size_t>, std::string>> values;
    for (const auto &[key, text] : lines) {
        size_t n = 0;
        for (const auto &v : values)
            if (v.first.first == key) ++n;
        for (std::string_view word : Words(text))
            values.push_back({{key, n++}, std::string(word)});
    }

    std::string row;
    if (track.next_index == 0) {
        row = "t,mjd,ref,x,y,z,vx,vy,vz,alpha,beta,gamma,wx,wy,wz,mass,propellant";
        for (const auto &v : values) {
            track.columns.push_back(v.first);
            row += "," + v.first.first + "_" + std::to_string(v.first.second + 1);
        }
        row += '\n';
    }
    auto num = [&](double v) {
        row += Format(v);
        row += ',';
    };
    num(s.t);
    num(s.mjd);
    row += s.ref + ",";
    for (double v : {s.pos.x, s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z, s.arot.x, s.arot.y, s.arot.z,
                     s.vrot.x, s.vrot.y, s.vrot.z, s.mass})
        num(v);
    row += Format(s.propellant);
    for (const auto &column : track.columns) {
        row += ',';
        const auto it =
            std::find_if(values.begin(), values.end(), [&](const auto &v) { return v.first == column; });
        if (it == values.end()) continue;
        const std::optional<double> v = Number(it->second);
        if (v) {
            row += Format(*v);
        } else {
            std::string text = it->second;
            std::replace(text.begin(), text.end(), ',', ';');
            row += text;
        }
    }
    row += '\n';
    track.out << row;

    // The next multiple of the cadence after this sample.
    track.next_index = std::floor((s.t + kTimeTolerance) / every_s_) + 1;
}

void TelemetryWriter::Flush()
{
    for (const auto &track : tracks_) {
        track->out.flush();
        if (!track->out) throw Error("--telemetry: cannot write " + Quote(track->file.string()));
    }
}

} // namespace vantor::cli
