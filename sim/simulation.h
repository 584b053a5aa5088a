// The headless simulator as a library: what the vantor-sim command, the tests, the
// fuzzers and the benchmarks drive. One Simulation is the one world the host binding's
// oapi functions and VESSEL operations act on while it exists (one at a time).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Orbitersdk.h"
#include "sim/error.h"
#include "sim/mesh.h"

namespace vantor::sim {

// One Sketchpad::Text call as the HUD recorder saw it.
struct TextCall {
    int x = 0, y = 0;
    DWORD colour = 0; // colour word as set (red bits 0-7)
    int align = 0;    // Sketchpad::TAlign_horizontal
    std::string text; // bytes as passed (Windows-1252)
    std::string Utf8() const;
};

struct HudRecording {
    int width = 0, height = 0;
    bool drawn = false; // what clbkDrawHUD returned
    std::vector<TextCall> calls;
    double font_px = 0;   // [px] font size the text widths were measured at
    double ascent_px = 0; // [px] from a call's y down to its baseline
    // "x<TAB>y<TAB>0xBBGGRR<TAB>left|center|right<TAB>text(UTF-8)\n" per call, the colour
    // word in six hex digits.
    std::string Listing() const;
};

// Every host-recorded record the tests may inspect.
struct ThrusterInfo {
    int creation_index; // kept across deletions
    VECTOR3 pos, dir;
    double max_thrust; // [N]
    double isp;        // [m/s]
    double level;      // [-]
    int tank;          // index into the vessel's tanks, -1 none
    bool deleted;
};

struct ExhaustInfo {
    int thruster; // creation index
    double length, width;
    std::string texture; // registered name, empty none
};

struct StreamInfo {
    int thruster; // creation index
    PARTICLESTREAMSPEC spec;
};

struct AirfoilInfo {
    AIRFOIL_ORIENTATION align;
    VECTOR3 ref;
    AirfoilCoeffFuncEx func;
    void *context;
    double chord, area, aspect;
};

// A vessel's state in the units of the scenario lines, for telemetry.
struct VesselSample {
    double t = 0, mjd = 0;
    std::string ref;       // reference body name
    VECTOR3 pos{}, vel{};  // [m], [m/s] relative to ref, global axes
    VECTOR3 arot{};        // [deg] Euler angles
    VECTOR3 vrot{};        // [deg/s] vessel axes
    double mass = 0;       // [kg]
    double propellant = 0; // [kg] all tanks
};

// A vessel quantity that is no longer a finite number, as FindNonFiniteState reports it.
struct NonFiniteState {
    std::string vessel;
    std::string quantity;        // "position", "velocity", "attitude", "angular velocity" or "mass"
    std::string Message() const; // vessel "NAME": QUANTITY is not finite
};

// Where a vessel is and how it is turned: its global position and velocity (about the
// barycentre), and the rotation taking vessel axes to global ones.
struct VesselPose {
    VECTOR3 pos{}; // [m]
    VECTOR3 vel{}; // [m/s]
    MATRIX3 rot{};
};

// A mesh group's placement as the animations set it: a rest vertex p of the mesh goes to
// rot * p + shift in the vessel frame (the mesh offset included).
struct GroupPose {
    MATRIX3 rot{};
    VECTOR3 shift{}; // [m]
};

struct FrameObserver {
    // Called after every frame and once when a vessel appears; the telemetry uses it.
    virtual ~FrameObserver() = default;
    virtual void OnVesselAdded(std::string_view name) { (void)name; }
    virtual void OnFrame() {}
};

class Simulation {
public:
    // root: the installation tree (Config/Vessels, Meshes, Modules, Scenarios).
    explicit Simulation(std::filesystem::path root);
    ~Simulation();
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    const std::filesystem::path &Root() const;

    // Drops every vessel and the scenario and starts again as a new Simulation on the same
    // root would, but keeps the modules loaded (the fuzzers' loop). Mesh files stay parsed
    // for the process either way.
    void Reset();

    // Warnings (dropped scenario lines, classes that could not be created at run time,
    // meshes that could not be loaded outside a vessel's creation).
    void SetWarningSink(std::function<void(const std::string &)> sink);

    // --- Scenarios ---------------------------------------------------------------
    void LoadScenario(const std::filesystem::path &file);
    void LoadScenarioText(std::string_view text, std::string_view file_label = "scenario.scn");
    std::string SaveScenarioText();
    void SaveScenario(const std::filesystem::path &file); // temporary file renamed into place
    std::string Description() const;                      // BEGIN_DESC block

    // --- Time --------------------------------------------------------------------
    void SetFrameLength(double seconds);   // f > 0, else Error
    void SetTimeAcceleration(double warp); // W > 0, else Error
    double FrameLength() const;
    double TimeAcceleration() const;
    double SimTime() const; // [s] since the scenario started
    double Mjd() const;
    void SetMjd(double mjd); // before the first frame, for scenario-less tests

    // One frame: the held keys to the focus vessel, pre-steps, advance, post-steps, then the
    // observers (dt = frame x warp).
    void Step();
    // Frames while t < t0 + seconds - 1e-9.
    void StepFor(double seconds);

    // --- Vessels -----------------------------------------------------------------
    // As oapiCreateVessel, but throws Error when the class cannot be created.
    OBJHANDLE CreateVessel(const std::string &name, const std::string &class_name,
                           const VESSELSTATUS &status);
    VESSEL *Vessel(std::string_view name) const; // module's interface, null if none
    OBJHANDLE Handle(std::string_view name) const;
    std::vector<std::string> VesselNames() const; // creation order
    void SetFocus(std::string_view name);         // Error if no such vessel
    std::string Focus() const;

    VesselSample Sample(std::string_view vessel) const;
    // The first vessel (creation order) whose position, velocity, attitude, angular velocity
    // or mass is not finite, if any: a state that no later frame can mend, for the caller
    // to stop on after a frame. Costs a few comparisons per vessel.
    std::optional<NonFiniteState> FindNonFiniteState() const;
    VesselPose Pose(std::string_view vessel) const;
    // Body positions and velocities in the global frame (about the solar system's barycentre,
    // as the real simulator's) [m], [m/s], radius [m] and pull GM [m^3/s^2], by name: the Sun, the eight
    // planets and the Moon.
    VECTOR3 BodyPosition(std::string_view body) const;
    VECTOR3 BodyVelocity(std::string_view body) const;
    double BodyRadius(std::string_view body) const;
    double BodyGm(std::string_view body) const;
    // The module's own scenario lines (every line but the host's), as written by
    // clbkSaveState: pairs of key and value text.
    std::vector<std::pair<std::string, std::string>> ModuleLines(std::string_view vessel);

    // Host records of a vessel, for inspection.
    std::vector<ThrusterInfo> Thrusters(std::string_view vessel) const;
    std::vector<int> GroupMembers(std::string_view vessel, THGROUP_TYPE group) const; // creation indices
    std::vector<ExhaustInfo> Exhausts(std::string_view vessel) const;
    std::vector<StreamInfo> Streams(std::string_view vessel) const;
    std::vector<AirfoilInfo> Airfoils(std::string_view vessel) const;

    // --- Input to the focus vessel -------------------------------------------------
    // Down then up event to clbkConsumeBufferedKey, modifiers held in the keyboard
    // state. Returns what the down event returned.
    int PressKey(DWORD key, const std::vector<DWORD> &modifiers = {});
    int KeyDown(DWORD key, const std::vector<DWORD> &modifiers = {});    // the down event alone
    int ReleaseKey(DWORD key, const std::vector<DWORD> &modifiers = {}); // the up event alone
    // Held-key state passed to clbkConsumeDirectKey in every later frame until changed.
    void SetHeldKeys(const std::vector<DWORD> &keys);
    // The focus vessel's main-group style command (MAIN, RETRO, ... as THGROUP_TYPE).
    void SetThrusterGroupLevel(THGROUP_TYPE group, double level);

    // --- Visuals and meshes ------------------------------------------------------
    void SetVisual(bool on); // makes or drops the focus vessel's visual
    bool HasVisual(std::string_view vessel) const;
    // The loaded mesh (template) behind mesh index idx of the vessel, null if none.
    const Mesh *MeshTemplate(std::string_view vessel, UINT idx) const;
    // The device mesh of the current visual, null without a visual.
    const Mesh *DeviceMesh(std::string_view vessel, UINT idx) const;
    // Vertex positions of a group with the vessel's animations applied, vessel frame.
    std::vector<VECTOR3> AnimatedVertices(std::string_view vessel, UINT mesh_idx, UINT group) const;
    // Every group's pose, in group order, for mesh idx of the vessel (empty if deleted).
    std::vector<GroupPose> GroupPoses(std::string_view vessel, UINT mesh_idx) const;
    UINT MeshCount(std::string_view vessel) const; // mesh indices given out, deleted ones included
    // Offset and visibility mode of a vessel mesh.
    VECTOR3 MeshOffset(std::string_view vessel, UINT idx) const;
    int MeshVisibility(std::string_view vessel, UINT idx) const;

    // --- HUD ---------------------------------------------------------------------
    HudRecording DrawHud(int width, int height);                               // focus vessel
    void DrawHudPng(const std::filesystem::path &file, int width, int height); // Cairo, on black

    // --- Observers ---------------------------------------------------------------
    void AddObserver(FrameObserver *observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantor::sim
