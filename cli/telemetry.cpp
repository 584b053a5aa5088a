/*
 * Samples each vessel into its own CSV file, with rows gathered in memory until Flush writes them.
 * Adding a vessel opens its file and takes a first sample; OnFrame takes the later ones as they
 * fall due. The first file error is kept in error_, stops further writing and is thrown by Flush,
 * not by the callbacks. The destructor writes nothing, so Flush has to follow the last sample.
 */
#include "cli/telemetry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

#include "cli/csv.h"
#include "cli/files.h"
#include "cli/text.h"
#include "sim/units.h"

namespace vantor::cli {
namespace fs = std::filesystem;
using sim::Simulation;
using sim::VesselSample;

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;
constexpr const char *kNumber = "%.12g";
constexpr const char *kMjd = "%.10f"; // 1e-10 d: a 1 s cadence reads as 1 s

double Length(const VECTOR3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

std::string TelemetryFileStem(std::string_view vessel)
{
    // Works byte by byte: "A B" becomes "A_B", and a UTF-8 letter of two bytes becomes two
    // underscores.
    std::string stem(vessel);
    for (char &c : stem) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) c = '_';
    }
    return stem;
}

// Owns its descriptor and closes it, which is why tracks are held by pointer and not copied.
struct TelemetryWriter::Track {
    std::string vessel;
    fs::path file;
    int fd = -1;
    off_t whole = 0;                                     // [bytes] on disk, whole rows only
    std::string pending;                                 // rows made, not yet written
    std::vector<std::pair<std::string, size_t>> columns; // module key, 0-based value index
    // Counted in whole intervals, so rounding does not add up. With every_s 10, a first sample at
    // t = 3 sets 1 (due at 10); one at t = 34 sets 4, and the intervals passed over get no rows.
    double next_index = 0;                               // next sample at next_index x every_s
    bool header = false;
    ~Track()
    {
        if (fd >= 0) ::close(fd);
    }
};

TelemetryWriter::TelemetryWriter(Simulation &sim, fs::path dir, double every_s, std::string what)
    : sim_(sim), dir_(std::move(dir)), every_s_(every_s), what_(what.empty() ? "" : what + ": ")
{
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_, ec))
        throw sim::Error(what_ + "cannot make directory " + Quote(dir_.string()));
    // An array, since the call takes a non-const char pointer. Without a Sun handle, Sample leaves
    // the two solar values unset.
    char sun[] = "Sun";
    sun_ = oapiGetGbodyByName(sun);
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
    // Opening truncates, so a second call for the same name would wipe the rows already on disk.
    for (const auto &t : tracks_)
        if (t->vessel == name) return;
    auto track = std::make_unique<Track>();
    track->vessel = std::string(name);
    // Two names may clean up to the same file name; the later vessel gets a numbered one.
    const std::string stem = TelemetryFileStem(name);
    std::string file = stem + ".csv";
    // "A B" and "A_B" give A_B.csv and A_B_2.csv. Each candidate is tested again, as a vessel may
    // itself be called "A_B_2".
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(tracks_.begin(), tracks_.end(),
                                       [&](const auto &t) { return t->file.filename() == file; });
        if (!taken) break;
        file = stem + "_" + std::to_string(n) + ".csv";
    }
    track->file = dir_ / file;
    track->fd = ::open(track->file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (track->fd < 0 && error_.empty())
        error_ = what_ + "cannot write " + Quote(track->file.string()) + ": " + std::strerror(errno);
    // Stored even when the open failed: fd is then -1 and WritePending passes over it.
    tracks_.push_back(std::move(track));
    Sample(*tracks_.back());
}

void TelemetryWriter::OnFrame()
{
    const double t = sim_.SimTime();
    // The tolerance lets a frame that rounding left just short of the due time count. A vessel
    // that is gone keeps its track but gets no more rows.
    for (const auto &track : tracks_)
        if (t >= track->next_index * every_s_ - sim::kTimeTolerance && sim_.Vessel(track->vessel))
            Sample(*track);
}

void TelemetryWriter::Sample(Track &track)
{
    const VesselSample s = sim_.Sample(track.vessel);
    const std::vector<std::pair<std::string, std::string>> lines = sim_.ModuleLines(track.vessel);

    // The module's values, numbered per key in the order written.
    std::vector<std::pair<std::pair<std::string, size_t>, std::string>> values;
    for (const auto &[key, text] : lines) {
        // A key may come on several lines, and its numbering runs on: "a b" and then "c" under key
        // K become K_1, K_2 and K_3.
        size_t n = 0;
        for (const auto &v : values)
            if (v.first.first == key) ++n;
        for (std::string_view word : Words(text))
            values.push_back({{key, n++}, std::string(word)});
    }

    // The first sample fixes the module columns for the whole file. A value that turns up later
    // has no column, and one that goes missing leaves its field empty, so rows keep the header's
    // width.
    if (!track.header) {
        std::string line(kTelemetryHeader);
        for (const auto &v : values) {
            track.columns.push_back(v.first);
            line += "," + CsvField(v.first.first + "_" + std::to_string(v.first.second + 1));
        }
        track.pending += line + "\n";
        track.header = true;
    }

    // Distance and speed relative to the Sun, in global coordinates.
    std::optional<double> sun_au, sun_speed;
    if (VESSEL *v = sim_.Vessel(track.vessel); v && sun_) {
        VECTOR3 pos{}, vel{}, spos{}, svel{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        oapiGetGlobalPos(sun_, &spos);
        oapiGetGlobalVel(sun_, &svel);
        sun_au = Length(pos - spos) / sim::kAu;
        sun_speed = Length(vel - svel);
    }

    CsvRow row;
    row.Number(s.t, kNumber).Number(s.mjd, kMjd).Text(s.ref);
    for (double v : {s.pos.x, s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z})
        row.Number(v, kNumber);
    // Scaled from degrees to radians: 90 is written as 1.57079632679.
    for (double v : {s.arot.x, s.arot.y, s.arot.z, s.vrot.x, s.vrot.y, s.vrot.z})
        row.Number(v * kRadPerDeg, kNumber);
    row.Number(s.mass, kNumber)
        .Number(s.propellant, kNumber)
        .Number(sun_au, kNumber)
        .Number(sun_speed, kNumber);
    for (const auto &column : track.columns) {
        const auto it =
            std::find_if(values.begin(), values.end(), [&](const auto &v) { return v.first == column; });
        if (it == values.end()) {
            row.Empty();
            continue;
        }
        const std::optional<double> v = Number(it->second);
        if (v)
            row.Number(*v);
        else
            row.Text(it->second);
    }
    track.pending += row.Line();

    // The next multiple of the cadence after this sample.
    track.next_index = std::floor((s.t + sim::kTimeTolerance) / every_s_) + 1;
}

void TelemetryWriter::WritePending(Track &track)
{
    // One error stops the writing for every track, not only the one that failed.
    if (track.pending.empty() || track.fd < 0 || !error_.empty()) return;
    const char *p = track.pending.data();
    size_t left = track.pending.size();
    while (left > 0) {
        const ssize_t n = ::write(track.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a failure too, or the loop might never end. The reason is
        // taken before ftruncate can change errno.
        if (n <= 0) {
            const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
            // A partial row would read as a row; the file keeps its whole ones.
            if (::ftruncate(track.fd, track.whole) == 0) ::lseek(track.fd, track.whole, SEEK_SET);
            track.pending.clear();
            if (error_.empty()) error_ = what_ + "cannot write " + Quote(track.file.string()) + ": " + why;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Moves on only once the whole buffer is out, so a failed write cuts the file back to the end
    // of the last complete one.
    track.whole += static_cast<off_t>(track.pending.size());
    track.pending.clear();
}

void TelemetryWriter::Flush()
{
    for (const auto &track : tracks_)
        WritePending(*track);
    // error_ is not cleared, so each later Flush throws again.
    if (!error_.empty()) throw Failure(error_);
}

} // namespace vantor::cli
