/*
 * Runs one simulation frame by frame for several clients. Handle checks a message at once and
 * queues it if it concerns the simulation; Tick takes the queue, passes it to Apply, steps the
 * simulation and reports vessels that came or went. Replies and broadcasts collect in the outbox
 * until TakeOutbox is called. The constructor and the load command share Load, which resets the
 * frame count and starts a new journal. Nothing here locks, so calls must come from one thread.
 */
#include "serve/flight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "run/list.h"
#include "run/run.h"
#include "run/script.h"

namespace vantor::serve {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::size_t kMaxKeys = 16;     // keys of one held state or one event's modifiers
constexpr double kMaxWarp = 100000;      // beyond it a frame is longer than the modules' steps expect
constexpr int kMaxViewport = 16384;      // [px] as the run command's --hud-size
constexpr std::size_t kMaxPending = 256; // commands queued for one frame

// The names clients send for a thrust group, matched exactly, upper case included. The same
// spelling goes into the journal.
constexpr std::pair<std::string_view, THGROUP_TYPE> kGroups[] = {
    {"MAIN", THGROUP_MAIN},
    {"RETRO", THGROUP_RETRO},
    {"HOVER", THGROUP_HOVER},
    {"PITCHUP", THGROUP_ATT_PITCHUP},
    {"PITCHDOWN", THGROUP_ATT_PITCHDOWN},
    {"YAWLEFT", THGROUP_ATT_YAWLEFT},
    {"YAWRIGHT", THGROUP_ATT_YAWRIGHT},
    {"BANKLEFT", THGROUP_ATT_BANKLEFT},
    {"BANKRIGHT", THGROUP_ATT_BANKRIGHT},
    {"RIGHT", THGROUP_ATT_RIGHT},
    {"LEFT", THGROUP_ATT_LEFT},
    {"UP", THGROUP_ATT_UP},
    {"DOWN", THGROUP_ATT_DOWN},
    {"FORWARD", THGROUP_ATT_FORWARD},
    {"BACK", THGROUP_ATT_BACK},
};

// A scan code from a JSON number: 1 to 255.
bool ScanCode(const json &v, DWORD &out)
{
    // A number written with a fraction, such as 30.0, is not an integer to the JSON library and is
    // refused.
    if (!v.is_number_integer()) return false;
    const auto k = v.get<std::int64_t>();
    if (k < 1 || k > 0xFF) return false;
    out = static_cast<DWORD>(k);
    return true;
}

bool ScanCodes(const json &v, std::vector<DWORD> &out)
{
    // The limit counts entries before duplicates are dropped, so 17 copies of one code are
    // refused. Order of first appearance is kept. On failure out may hold the codes read so far,
    // so callers must discard it.
    if (!v.is_array() || v.size() > kMaxKeys) return false;
    for (const json &k : v) {
        DWORD code = 0;
        if (!ScanCode(k, code)) return false;
        if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
    }
    return true;
}

bool FiniteNumber(const json &v, double &out)
{
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out);
}

// Accepts a name that stays one word in a journal line: blanks and control characters would split
// it. The cast to unsigned char lets bytes above 127 through, and with them UTF-8 names, where
// char is signed.
bool PlainWord(std::string_view s)
{
    if (s.empty() || s.size() > 64) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) > ' ' && c != '#'; });
}

} // namespace

// The name becomes a file name inside the saves folder, so no separator can pass and no ".." can
// climb out. "a.b" is accepted; ".a", "a." and "a..b" are not. Spelled-out ranges keep the answer
// independent of the locale.
bool PlainSaveName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() == '.' || name.back() == '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

// A checked command waiting for the frame boundary.
struct Flight::Pending {
    // Kept because some errors and replies arise only when the command is applied, after Handle
    // has returned.
    std::uint64_t client = 0;
    std::string type;
    DWORD key = 0;
    std::vector<DWORD> keys; // keydown/keyup: modifiers; held: the held keys
    THGROUP_TYPE group = THGROUP_MAIN;
    std::string group_name, name; // thrust group; focus vessel, save name, load scenario
    double value = 0;             // thrust level, warp
};

Flight::Flight(const FlightOptions &options) : options_(options)
{
    // The isfinite test is needed for NaN, which would pass both comparisons. These checks come
    // before the simulation is created, so a bad option costs no loading.
    if (!std::isfinite(options_.frame_s) || options_.frame_s <= 0 || options_.frame_s > 1)
        throw sim::Error("--frame: " + run::ExactTime(options_.frame_s) +
                         " is not a frame length in seconds from 0 to 1");
    if (!std::isfinite(options_.warp) || options_.warp <= 0 || options_.warp > kMaxWarp)
        throw sim::Error("--warp: " + run::ExactTime(options_.warp) +
                         " is not a time acceleration from 0 to 100000");
    saves_ = options_.saves.empty() ? options_.root / "Scenarios" / "Saved" : options_.saves;
    sim_ = std::make_unique<sim::Simulation>(options_.root);
    sim_->SetWarningSink([](const std::string &) {});
    Load(options_.scenario.empty() ? std::string(run::kDefaultScenario) : options_.scenario);
}

Flight::~Flight() = default;

void Flight::Load(const std::string &scenario)
{
    // The name is resolved before Reset, so a failure at this step leaves the current flight as it
    // was.
    const fs::path file = run::ResolveScenario(scenario, options_.root);
    sim_->Reset();
    sim_->LoadScenario(file);
    sim_->SetFrameLength(options_.frame_s);
    // Goes back to the starting warp, not to the one a client set last. The paused state is not
    // touched, so a flight paused before a load stays paused after it.
    sim_->SetTimeAcceleration(options_.warp);
    scenario_name_ = scenario;
    frames_ = 0;
    // Taken as the baseline for VesselEvents, so the scenario's own vessels are not reported as
    // newly created.
    vessels_ = sim_->VesselNames();
    // The count rises with each load, giving 1 for the first scenario and 2 for the next, so a
    // later journal gets its own number.
    if (!options_.journal.empty())
        journal_.Open(NthJournal(options_.journal, ++journal_count_), scenario, options_.frame_s,
                      options_.warp);
}

void Flight::Reply(std::uint64_t client, std::string text)
{
    outbox_.push_back({client, std::move(text)});
}

void Flight::Broadcast(std::string text)
{
    outbox_.push_back({0, std::move(text)});
}

void Flight::Error(std::uint64_t client, std::string_view message, std::string_view request)
{
    json e = {{"type", "error"}, {"message", message}};
    if (!request.empty()) e["request"] = request;
    Reply(client, e.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::vector<Outgoing> Flight::TakeOutbox()
{
    return std::exchange(outbox_, {});
}

void Flight::SetRealtime(double ratio, bool behind)
{
    realtime_ = ratio;
    behind_ = behind;
}

void Flight::Handle(std::uint64_t client, ClientView &view, std::string_view text)
{
    // With exceptions turned off, malformed text yields a discarded value, which the next line
    // tests.
    const json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return Error(client, "not a JSON object");
    const auto type_it = msg.find("type");
    if (type_it == msg.end() || !type_it->is_string()) return Error(client, "no \"type\" string");
    const std::string type = type_it->get<std::string>();
    // A missing field reads as JSON null, the same as an explicit null. The type checks below
    // refuse null, so required fields need no separate test for presence; "mods" alone may be left
    // out.
    auto field = [&](const char *name) -> const json & {
        static const json null;
        const auto it = msg.find(name);
        return it == msg.end() ? null : *it;
    };
    Pending p;
    p.client = client;
    p.type = type;
    // Takes effect at once and is not queued, since it changes the client's view and not the
    // simulation. The range is checked before the casts, which drop fractions: 800.7 becomes 800.
    if (type == "viewport") {
        double w = 0, h = 0;
        if (!FiniteNumber(field("width"), w) || !FiniteNumber(field("height"), h) || w < 1 || h < 1 ||
            w > kMaxViewport || h > kMaxViewport)
            return Error(client, "viewport: width and height are pixels from 1 to 16384", type);
        view.width = static_cast<int>(w);
        view.height = static_cast<int>(h);
        return;
    } else if (type == "keydown" || type == "keyup") {
        if (!ScanCode(field("key"), p.key))
            return Error(client, type + ": key is a scan code from 1 to 255", type);
        if (!field("mods").is_null() && !ScanCodes(field("mods"), p.keys))
            return Error(client, type + ": mods is a list of at most 16 scan codes from 1 to 255", type);
        // A key is not its own modifier: key 30 with mods [42, 30] leaves [42]. Otherwise Apply
        // would name it twice in the journal line.
        std::erase(p.keys, p.key);
    } else if (type == "held") {
        if (!ScanCodes(field("keys"), p.keys))
            return Error(client, "held: keys is a list of at most 16 scan codes from 1 to 255", type);
    } else if (type == "thrust") {
        const json &g = field("group");
        const auto it = g.is_string()
                            ? std::find_if(std::begin(kGroups), std::end(kGroups),
                                           [&](const auto &e) { return e.first == g.get<std::string>(); })
                            : std::end(kGroups);
        if (it == std::end(kGroups))
            return Error(client, "thrust: group is MAIN, RETRO, HOVER, PITCHUP, ...", type);
        if (!FiniteNumber(field("level"), p.value) || p.value < 0 || p.value > 1)
            return Error(client, "thrust: level is a number from 0 to 1", type);
        p.group = it->second;
        p.group_name = it->first;
    } else if (type == "focus") {
        const json &v = field("vessel");
        // Checks the form only. Whether the vessel exists is decided in Apply, because frames and
        // commands ahead in the queue may change the set.
        if (!v.is_string() || !PlainWord(v.get<std::string>()))
            return Error(client, "focus: vessel is the name of a vessel", type);
        p.name = v.get<std::string>();
    } else if (type == "warp") {
        if (!FiniteNumber(field("warp"), p.value) || p.value <= 0 || p.value > kMaxWarp)
            return Error(client, "warp: warp is a time acceleration above 0, at most 100000", type);
    } else if (type == "pause" || type == "resume" || type == "step") {
    } else if (type == "save") {
        const json &n = field("name");
        if (!n.is_string() || !PlainSaveName(n.get<std::string>()))
            return Error(
                client,
                "save: name is a plain name (letters, digits, '_', '-', inner '.'), at most 64 characters",
                type);
        p.name = n.get<std::string>();
    } else if (type == "load") {
        const json &n = field("scenario");
        // Clients choose from the bundled list by exact name. Load itself also accepts file paths,
        // so without this check a message could name any file.
        const std::vector<run::BundledScenario> bundled = run::BundledScenarios(options_.root);
        if (!n.is_string() || std::none_of(bundled.begin(), bundled.end(),
                                           [&](const auto &b) { return b.name == n.get<std::string>(); }))
            return Error(client, "load: scenario is one of those vantor-sim list shows", type);
        p.name = n.get<std::string>();
    } else {
        return Error(client, "unknown message type", type);
    }
    // Comes after validation, so a faulty message gets its own error even when the queue is full.
    // The 257th command before a Tick is refused, not delayed.
    if (pending_.size() >= kMaxPending) return Error(client, "too many commands for one frame", type);
    pending_.push_back(std::move(p));
}

void Flight::Apply(const Pending &p)
{
    sim::Simulation &s = *sim_;
    // Read before the command acts, so the journal carries the simulation time at which it took
    // effect. Commands applied in one Tick share it until a load ends the batch.
    const double t = s.SimTime();
    if (p.type == "keydown" || p.type == "keyup") {
        std::vector<DWORD> names = p.keys;
        // Modifiers first and the key last: key 30 with modifier 42 is journaled as the names of
        // 42, 30.
        names.push_back(p.key);
        if (p.type == "keydown")
            s.KeyDown(p.key, p.keys);
        else
            s.ReleaseKey(p.key, p.keys);
        journal_.Command(t, p.type + " " + run::KeyNames(names));
    } else if (p.type == "held") {
        s.SetHeldKeys(p.keys);
        journal_.Command(t, "held " + run::KeyNames(p.keys));
    } else if (p.type == "thrust") {
        s.SetThrusterGroupLevel(p.group, p.value);
        journal_.Command(t, "thrust " + p.group_name + " " + run::ExactTime(p.value));
    } else if (p.type == "focus") {
        // Returns before the journal is written, so a refused focus leaves no command there to be
        // replayed.
        if (!s.Vessel(p.name)) return Error(p.client, "focus: no vessel named \"" + p.name + "\"", p.type);
        s.SetFocus(p.name);
        journal_.Command(t, "focus " + p.name);
    } else if (p.type == "warp") {
        s.SetTimeAcceleration(p.value);
        journal_.Command(t, "warp " + run::ExactTime(p.value));
    } else if (p.type == "pause" || p.type == "resume") {
        paused_ = p.type == "pause";
        journal_.Note(t, p.type);
    } else if (p.type == "step") {
        // A flag, not a count: several step requests in one Tick still run a single frame.
        step_once_ = true;
    } else if (p.type == "save") {
        std::error_code ec;
        fs::create_directories(saves_, ec);
        const fs::path file = saves_ / (p.name + ".scn");
        try {
            s.SaveScenario(file);
        } catch (const sim::Error &e) {
            return Error(p.client, std::string("save: ") + e.what(), p.type);
        }
        journal_.Note(t, "save " + p.name + " (frame " + std::to_string(frames_) + ")");
        Reply(p.client, json{{"type", "saved"},
                             {"name", p.name},
                             {"file", file.string()},
                             {"t", t},
                             {"t_exact", run::ExactTime(t)},
                             {"frame", frames_}}
                            .dump());
    } else if (p.type == "load") {
        // Must precede Load, which opens the next journal; written later, the note would land in
        // the new file instead of closing the old one.
        journal_.Note(t, "load " + p.name);
        try {
            Load(p.name);
        } catch (const sim::Error &e) {
            return Error(p.client, std::string("load: ") + e.what(), p.type);
        }
        Broadcast(Hello());
    }
}

bool Flight::Tick()
{
    // Apply may load a scenario, which drops what is still queued.
    std::vector<Pending> now = std::exchange(pending_, {});
    for (const Pending &p : now) {
        Apply(p);
        if (p.type == "load") break; // what followed was meant for the scenario that went
    }
    // Tested after the loop, so commands sent during a pause are applied and journaled without a
    // frame running.
    if (paused_ && !step_once_) return false;
    step_once_ = false;
    try {
        sim_->Step();
    } catch (const std::exception &e) {
        // A failed step pauses the flight, so the server does not repeat the failure every frame.
        // The frame is not counted, and the step request was already cleared above. A resume tries
        // again.
        paused_ = true;
        Broadcast(json{{"type", "event"}, {"event", "failure"}, {"message", e.what()}}.dump(
            -1, ' ', false, json::error_handler_t::replace));
        return false;
    }
    ++frames_;
    VesselEvents();
    return true;
}

void Flight::VesselEvents()
{
    const std::vector<std::string> now = sim_->VesselNames();
    // Compares order as well as content. From [A, B] to [A, C] it sends created C, deleted B, then
    // a hello; a mere reordering sends the hello alone.
    if (now == vessels_) return;
    for (const std::string &n : now)
        if (std::find(vessels_.begin(), vessels_.end(), n) == vessels_.end())
            Broadcast(json{{"type", "event"}, {"event", "vessel-created"}, {"vessel", n}}.dump());
    for (const std::string &n : vessels_)
        if (std::find(now.begin(), now.end(), n) == now.end())
            Broadcast(json{{"type", "event"}, {"event", "vessel-deleted"}, {"vessel", n}}.dump());
    vessels_ = now;
    Broadcast(Hello()); // the meshes of the new set
}

// Returns the first match among the flying vessels. The mesh belongs to the simulation, so use the
// pointer before the next Tick, which may load another scenario or remove the vessel.
const sim::Mesh *Flight::FindMesh(std::string_view source) const
{
    for (const std::string &v : sim_->VesselNames())
        for (UINT i = 0; i < sim_->MeshCount(v); ++i)
            if (const sim::Mesh *m = sim_->MeshTemplate(v, i); m != nullptr && m->source == source) return m;
    return nullptr;
}

} // namespace vantor::serve
