// The served flight without the network: one simulation, the commands clients send (checked,
// queued, applied between frames in arrival order and journaled), the frames, and what goes
// back to the clients. The server owns one and calls it from its single thread; the tests,
// the fuzzer and the benchmarks drive it directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serve/journal.h"
#include "sim/simulation.h"

namespace vantor::serve {

struct FlightOptions {
    std::filesystem::path root;    // installation tree
    std::string scenario;          // name under <root>/Scenarios or a file
    double frame_s = 0.02;         // [s] wall time per frame, and its length
    double warp = 1;               // starting time acceleration
    std::filesystem::path saves;   // folder of save NAME; empty: <root>/Scenarios/Saved
    std::filesystem::path journal; // empty: no journal
};

// What a client has told the server about itself.
struct ClientView {
    int width = 1024, height = 768; // [px] HUD viewport
};

// A message for one client (id) or, with id 0, for every client.
struct Outgoing {
    std::uint64_t client = 0;
    std::string text;
};

class Flight {
public:
    explicit Flight(const FlightOptions &options); // loads the scenario; throws sim::Error
    ~Flight();
    Flight(const Flight &) = delete;
    Flight &operator=(const Flight &) = delete;

    // One client message (JSON text). Bad input gets an error reply to that client alone;
    // commands for the simulation wait for the next frame.
    void Handle(std::uint64_t client, ClientView &view, std::string_view text);
    // Applies the queued commands, then runs one frame unless paused (a step request runs one
    // even then). Returns whether a frame ran.
    bool Tick();
    // Every queued message since the last call.
    std::vector<Outgoing> TakeOutbox();

    // Messages: hello (scenario, vessels, meshes), state (once per frame, shared by every
    // client) and the focus vessel's HUD for a viewport.
    std::string Hello() const;
    std::string State();
    std::string Hud(int width, int height);

    // The real-time ratio the pacing measured, reported in the state.
    void SetRealtime(double ratio, bool behind);

    sim::Simulation &Sim() { return *sim_; }
    std::int64_t FrameIndex() const { return frames_; }
    bool Paused() const { return paused_; }
    double FrameLength() const { return options_.frame_s; }
    const std::string &Scenario() const { return scenario_name_; }
    const std::filesystem::path &SavesDir() const { return saves_; }
    const Journal &CurrentJournal() const { return journal_; }
    // The mesh, by the name it was loaded under, of any vessel now flying; null if none.
    const sim::Mesh *FindMesh(std::string_view source) const;
    void Flush() { journal_.Close(); }

private:
    struct Pending;
    void Load(const std::string &scenario);
    void Apply(const Pending &p);
    void Reply(std::uint64_t client, std::string text);
    void Broadcast(std::string text);
    void Error(std::uint64_t client, std::string_view message, std::string_view request = {});
    void VesselEvents();

    FlightOptions options_;
    std::unique_ptr<sim::Simulation> sim_;
    std::string scenario_name_;
    std::filesystem::path saves_;
    Journal journal_;
    int journal_count_ = 0;
    std::vector<Pending> pending_;
    std::vector<Outgoing> outbox_;
    std::vector<std::string> vessels_; // as last reported
    std::int64_t frames_ = 0;
    bool paused_ = false, step_once_ = false;
    double realtime_ = 1;
    bool behind_ = false;
};

// Save names: plain names of letters, digits, '_', '-' and inner '.', 1 to 64 characters.
bool PlainSaveName(std::string_view name);

} // namespace vantor::serve
