// The simulator's own records behind the opaque handles of the binding, and the one
// current world the oapi functions act on.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Orbitersdk.h"
#include "sim/simulation.h"
#include "sim/units.h"

namespace vantor::sim::detail {

// ---------------------------------------------------------------------------------
// Small linear algebra on the binding's records
// ---------------------------------------------------------------------------------
inline MATRIX3 Identity()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}
inline VECTOR3 Mul(const MATRIX3 &m, const VECTOR3 &v)
{
    return {m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
            m.m31 * v.x + m.m32 * v.y + m.m33 * v.z};
}
inline VECTOR3 TMul(const MATRIX3 &m, const VECTOR3 &v) // transpose(m) * v
{
    return {m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
            m.m13 * v.x + m.m23 * v.y + m.m33 * v.z};
}
MATRIX3 Mul(const MATRIX3 &a, const MATRIX3 &b);
// Rotation by |phi| about phi in the attitude convention's sense (phi along x turns +z
// towards +y, as Rx does).
MATRIX3 RotationAbout(const VECTOR3 &phi);
MATRIX3 EulerToMatrix(const VECTOR3 &arot); // Rx(a) Ry(b) Rz(g)
VECTOR3 MatrixToEuler(const MATRIX3 &r);
void Orthonormalize(MATRIX3 &r);

// ---------------------------------------------------------------------------------
// Objects behind OBJHANDLE: a body or a vessel, told apart by the tag.
// ---------------------------------------------------------------------------------
enum class ObjKind : std::uint32_t { Body = 0x426f6479, Vessel = 0x56657373 };

struct Object {
    explicit Object(ObjKind k) : kind(k) {}
    ObjKind kind;
};

struct Body : Object {
    Body(const char *n, double gm, double r, double mass, double soi)
        : Object(ObjKind::Body), name(n), gm_m3_s2(gm), radius_m(r), mass_kg(mass), soi_m(soi)
    {
    }
    const char *name;
    double gm_m3_s2; // [m^3/s^2] its pull
    double radius_m; // [m]
    double mass_kg;  // [kg] what a module reads (oapiGetMass); the pull is gm_m3_s2
    double soi_m;    // [m] radius of the sphere of influence about its parent (the Sun's: unbounded)
    VECTOR3 pos{};   // [m]   about the solar system's barycentre, at the current time
    VECTOR3 vel{};   // [m/s]
};

// The gravitating bodies in the order of the world's table; the Moon's parent is the Earth,
// every other body's the Sun.
enum BodyIndex : int {
    kSun,
    kMercury,
    kVenus,
    kEarth,
    kMars,
    kJupiter,
    kSaturn,
    kUranus,
    kNeptune,
    kMoon,
    kBodyCount
};
using BodyStates = std::array<VECTOR3, kBodyCount>;
std::array<Body, kBodyCount> MakeBodies();

struct Tank {
    double max_kg, mass_kg, efficiency;
};

struct Thruster {
    int index; // creation index
    VECTOR3 pos, dir;
    double max0_n, isp_ms;
    double level = 0;
    Tank *tank = nullptr;
    bool deleted = false;
};

struct Group {
    int type;
    std::vector<Thruster *> members;
};

struct MeshSlot {
    Mesh *mesh = nullptr; // loaded mesh (template), owned by the world
    VECTOR3 ofs{};        // [m] vessel frame
    WORD mode = 1;
    bool deleted = false;
};

struct AnimComponent {
    UINT anim;
    double state0, state1;
    MGROUP_TRANSFORM *trans;
    AnimComponent *parent;
};

// Its components are the vessel's, in creation order; SetAnimation reads this every frame,
// so it stays two numbers.
struct Animation {
    double initial, state;
};

struct Exhaust {
    Thruster *thruster;
    double length, width;
    SURFHANDLE tex;
};

struct Stream {
    Thruster *thruster;
    PARTICLESTREAMSPEC spec;
};

struct Airfoil {
    AirfoilInfo info;
};

struct ModuleRec;
struct VesselRec;

struct Visual {
    VesselRec *owner;
    std::vector<std::unique_ptr<Mesh>> dev; // per vessel mesh index, null for a deleted one
    // Set when the animations or meshes change; nothing reads it, since DeviceMesh poses a
    // device mesh on every query.
    bool dirty = true;
};

struct VesselRec : Object {
    VesselRec() : Object(ObjKind::Vessel) {}
    // What every frame reads comes first, in a few cache lines: with 10 000 vessels each
    // of a frame's loops takes every vessel's record from memory again.
    bool ready = false; // creation sequence done
    VESSEL *iface = nullptr;
    Body *ref = nullptr;
    VECTOR3 pos{}, vel{}; // [m], [m/s] in the global frame, about the barycentre
    MATRIX3 rot = Identity();
    VECTOR3 omega{};       // [rad/s] vessel axes
    double sub_step_s = 0; // last translation sub-step the error control accepted; 0 = none yet
    double empty_mass_kg = 1;
    VECTOR3 pmi_m2{1, 1, 1};
    // Thrusters whose level is not zero: while there are none, a frame's advance need not
    // walk the thrusters (over a kilobyte a probe, from memory with 10 000 of them).
    int lit_thrusters = 0;
    std::deque<Tank> tanks;
    std::vector<Animation> animations;
    std::unique_ptr<Visual> visual;

    std::deque<Thruster> thrusters; // walked in a frame only while one is lit
    std::string name, class_name;
    ModuleRec *module = nullptr;
    double size_m = 1;
    VECTOR3 cross_sections_m2{1, 1, 1};
    std::array<double, 4> cw{};
    VECTOR3 rot_drag{};
    std::array<VECTOR3, 3> touchdown{};
    VECTOR3 camera_offset{};
    // The VROT values read [deg/s] and the omega they gave: a component still equal to
    // what was read is written back as read, since deg to rad and back can move the last
    // bit, which a spin beyond 1e9 deg/s shows in its sixth decimal.
    VECTOR3 vrot_read_deg{}, omega_read{};
    // The channels of its navigation radios: this host has none to tune, but keeps what a
    // scenario of the real simulator says (two radios at 0 unless it says otherwise).
    std::vector<int> navfreq{0, 0};

    // Few, and never walked in a frame. Those most vessels never use are lists, which cost
    // nothing while empty (a deque takes over half a kilobyte at once, and 10 000 of them
    // push the frame's records apart).
    std::list<Group> groups;
    std::vector<MeshSlot> meshes;
    std::deque<AnimComponent> components;
    std::list<Exhaust> exhausts;
    std::list<Stream> streams;
    std::list<Airfoil> airfoils;

    double PropellantMass() const;
    void SetLevel(Thruster &t, double level)
    {
        lit_thrusters += static_cast<int>(level != 0) - static_cast<int>(t.level != 0);
        t.level = level;
    }
    double Mass() const { return empty_mass_kg + PropellantMass(); }
    Group *FindGroup(int type);
};

// The record behind a vessel's own handle (the hVessel of its VESSEL), which is always one.
inline VesselRec &Rec(OBJHANDLE h)
{
    return *static_cast<VesselRec *>(static_cast<Object *>(h));
}

// A class's module, loaded once.
struct ModuleRec {
    std::string name;
    void *handle = nullptr;
    VESSEL *(*init)(OBJHANDLE, int) = nullptr;
    void (*exit)(VESSEL *) = nullptr;
};

// Names from shared scenario files resolve under the root only: relative, no "..", no
// empty or "." parts, no back slashes, colons or control characters.
bool SafeRelativeName(std::string_view name);

// ---------------------------------------------------------------------------------
// Scenario file handles
// ---------------------------------------------------------------------------------
enum class FileKind : std::uint32_t { Read = 0x52656164, Write = 0x57726974 };

struct ScenarioLine {
    int line_no;
    std::string text; // without leading white space and line end
};

struct ReadBlock {
    FileKind kind = FileKind::Read;
    std::string file; // label for messages
    std::vector<ScenarioLine> lines;
    size_t next = 0;
    int current_line = 0;
    std::string error; // first malformed host line
    // The host lines as read; applied when the module is done with the block.
    Body *ref = nullptr;
    bool has_rpos = false, has_rvel = false, has_arot = false, has_vrot = false;
    VECTOR3 rpos{}, rvel{}, arot_deg{}, vrot_deg{};
    // The tanks' fill fractions PRPLEVEL gives, by index: a tank it does not name is empty,
    // as in the real simulator.
    std::vector<std::pair<size_t, double>> tank_levels;
    std::vector<int> navfreq; // NAVFREQ as read, or none
};

struct WrittenLine {
    std::string key, value;
    bool host;
};

struct WriteBlock {
    FileKind kind = FileKind::Write;
    std::vector<WrittenLine> lines;
    bool host = false; // inside the base clbkSaveState
};

// The host's own lines of a vessel (what the base clbkSaveState writes); VESSEL's
// ParseScenarioLineEx reads them back into a ReadBlock.
void WriteHostLines(const VesselRec &v, WriteBlock &out);

// ---------------------------------------------------------------------------------
// The world
// ---------------------------------------------------------------------------------
struct SceneSection {
    enum Kind { Desc, Environment, Focus, Ships, Raw } kind;
    std::vector<std::string> lines; // Desc: body lines; Environment: extra lines; Raw: every line
};

struct TimeConfig {
    double frame_s = 0.02;
    double warp = 1;
};

// The world: everything one Simulation holds.
struct World {
    explicit World(std::filesystem::path r);

    std::filesystem::path root;
    std::function<void(const std::string &)> warn;
    std::vector<std::string> log;
    std::vector<HINSTANCE> init_lib_calls;

    std::array<detail::Body, kBodyCount> bodies = MakeBodies();
    detail::Body &Sun() { return bodies[kSun]; }
    const detail::Body &Sun() const { return bodies[kSun]; }

    // Names looked up by a string_view without making a string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::vector<std::unique_ptr<detail::VesselRec>> vessels; // creation order
    // The same vessels by name and by handle: look-ups stay constant with 10 000 of them.
    std::unordered_map<std::string, detail::VesselRec *, NameHash, std::equal_to<>> vessels_by_name;
    std::unordered_set<const void *> vessel_handles;
    std::vector<std::unique_ptr<detail::ModuleRec>> modules;
    std::vector<std::unique_ptr<Mesh>> meshes;      // every loaded mesh, the handles
    std::unordered_set<const void *> mesh_handles;  // the same, for handle checks
    std::unordered_set<const void *> device_meshes; // those of the live visuals
    std::deque<std::string> exhaust_textures;       // registered names, the handles
    detail::VesselRec *focus = nullptr;

    detail::TimeConfig time;
    double t_s = 0;        // simulated time since start
    double mjd0 = 51544.5; // MJD at t = 0
    double simstep_s = 0;  // dt of the current frame
    std::array<char, 256> held{};

    // The ephemeris of every body at whole hours from the start, each node worked out once
    // and interpolated in between: a frame of up to an hour needs at most one new node.
    struct BodyNode {
        double mjd0 = -1; // start date the node belongs to
        long hour = 0;    // hours since the start
        BodyStates pos{}, vel{};
    };
    mutable std::array<BodyNode, 4> body_nodes{};
    mutable size_t next_body_node = 0;
    // Every body at one instant: every vessel's sub-steps in a frame ask for the same few
    // instants.
    struct BodySample {
        double mjd0 = -1; // start date the sample belongs to
        double t = 0;     // [s] since the start
        BodyStates pos{}, vel{};
        bool has_vel = false; // velocities only where asked for
    };
    mutable std::array<BodySample, 16> body_samples{};
    mutable size_t next_body_sample = 0;

    // While a scenario loads, what its vessels share is looked up once: a class's module
    // (its config file read once) and a mesh file's identity (one stat). Only for the load:
    // a later one sees the files as they are then.
    struct LoadCache {
        std::unordered_map<std::string, detail::ModuleRec *> class_modules;
        std::unordered_map<std::string, struct stat> mesh_files; // by name under Meshes/
    };
    std::unique_ptr<LoadCache> load_cache;

    std::vector<FrameObserver *> observers;
    std::vector<detail::SceneSection> sections;
    std::string scenario_label = "scenario.scn";
    std::string creation_error; // a failure inside a vessel's creation sequence
    int creation_depth = 0;     // creation sequences running (they may nest)

    double Mjd() const { return mjd0 + t_s / 86400.0; }
    void Warn(const std::string &msg) const;
    void UpdateBodies();
    // Every body's global position (and velocity, when asked) at t seconds from the start.
    void BodiesAt(double t, BodyStates *pos, BodyStates *vel) const;
    const BodyNode &BodyNodeAt(long hour) const;
    const BodySample &BodySampleAt(double t, bool with_vel) const; // valid until the next call
    // The body whose sphere of influence holds a global position (the Sun outside all).
    detail::Body *InfluenceAt(const VECTOR3 &pos);
    void FollowInfluence(); // each vessel's reference body, once per frame

    detail::VesselRec *AddVessel(std::unique_ptr<detail::VesselRec> v);
    void RemoveVessel(const detail::VesselRec *v); // the record is destroyed
    detail::VesselRec *FindVessel(std::string_view name) const;
    detail::VesselRec *FindVesselHandle(OBJHANDLE h) const;
    detail::VesselRec *VesselOrThrow(std::string_view name) const;
    detail::Body *FindBody(std::string_view name);

    // Creation: throws Error for a class that cannot be made.
    detail::VesselRec *Create(const std::string &name, const std::string &class_name,
                              const VESSELSTATUS *status, detail::ReadBlock *block);
    detail::ModuleRec *ModuleForClass(const std::string &class_name);
    detail::ModuleRec *ModuleFromConfig(const std::string &class_name);
    Mesh *LoadMesh(const std::string &name); // throws Error naming the path
    void Advance(detail::VesselRec &v, double dt_s);
    // Gravity at global p with the bodies at `at`.
    VECTOR3 Acceleration(const VECTOR3 &p, const BodySample &at) const;
    void Translate(detail::VesselRec &v, double t0, double seg_s, const VECTOR3 &force, double m0,
                   double flow) const;
    void ApplyAnimations(const detail::VesselRec &v, UINT mesh_idx, const Mesh &rest, Mesh &out) const;
    std::vector<VECTOR3> AnimatedGroup(const detail::VesselRec &v, UINT mesh_idx, UINT group) const;
    std::vector<GroupPose> GroupPoses(const detail::VesselRec &v, UINT mesh_idx) const;
    void MakeVisual(detail::VesselRec &v);
    void DropVisual(detail::VesselRec &v);
    void ReleaseVessels();
    bool IsDeviceMesh(const void *p) const;
    bool IsLoadedMesh(const void *p) const;

    void SaveState(detail::VesselRec &v, detail::WriteBlock &out);
    void LoadText(std::string_view text, std::string_view label);
    std::string SaveText();
};

} // namespace vantor::sim::detail

namespace vantor::sim {

// The world the binding acts on; null while no Simulation exists.
detail::World *Current();
void SetCurrent(detail::World *world);

struct Simulation::Impl : detail::World {
    using World::World;
};

} // namespace vantor::sim
