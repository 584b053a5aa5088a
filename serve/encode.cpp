// The server's messages that carry the simulation: hello, state, HUD, and the meshes.
#include "encode.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "flight.h"

namespace vantor::serve {
using json = nlohmann::json;

namespace {

json Vec(const VECTOR3 &v)
{
    return json::array({v.x, v.y, v.z});
}

// Row-major, vessel axes to global.
json Mat(const MATRIX3 &m)
{
    return json::array({m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33});
}

json Colour(const COLOUR4 &c)
{
    return json::array({c.r, c.g, c.b, c.a});
}

int Rgb(const COLOUR4 &c)
{
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

std::string HexColour(DWORD word)
{
    // The colour word keeps red in bits 0-7.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<unsigned>(word & 0xFF),
                  static_cast<unsigned>((word >> 8) & 0xFF), static_cast<unsigned>((word >> 16) & 0xFF));
    return buf;
}

std::string Dump(const json &j)
{
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string MeshJson(const sim::Mesh &mesh)
{
    json geometries = json::array(), materials = json::array(), children = json::array();
    for (std::size_t i = 0; i < mesh.materials.size(); ++i) {
        const MATERIAL &m = mesh.materials[i];
        materials.push_back({{"uuid", "mat-" + std::to_string(i)},
                             {"type", "MeshPhongMaterial"},
                             {"name", i < mesh.material_names.size() ? mesh.material_names[i] : ""},
                             {"color", Rgb(m.diffuse)},
                             {"emissive", Rgb(m.emissive)},
                             {"specular", Rgb(m.specular)},
                             {"shininess", m.power},
                             {"side", 2}});
    }
    materials.push_back(
        {{"uuid", "mat-none"}, {"type", "MeshPhongMaterial"}, {"color", 0xcccccc}, {"side", 2}});
    for (std::size_t g = 0; g < mesh.groups.size(); ++g) {
        const sim::MeshGroup &grp = mesh.groups[g];
        std::vector<float> pos, nrm;
        pos.reserve(grp.vertices.size() * 3);
        nrm.reserve(grp.vertices.size() * 3);
        for (const sim::MeshVertex &v : grp.vertices) {
            pos.insert(pos.end(),
                       {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
            nrm.insert(nrm.end(),
                       {static_cast<float>(v.nx), static_cast<float>(v.ny), static_cast<float>(v.nz)});
        }
        std::vector<int> index;
        index.reserve(grp.triangles.size() * 3);
        for (const auto &t : grp.triangles)
            index.insert(index.end(), t.begin(), t.end());
        const std::string id = "geo-" + std::to_string(g);
        geometries.push_back(
            {{"uuid", id},
             {"type", "BufferGeometry"},
             {"data",
              {{"attributes",
                {{"position",
                  {{"itemSize", 3}, {"type", "Float32Array"}, {"array", pos}, {"normalized", false}}},
                 {"normal",
                  {{"itemSize", 3}, {"type", "Float32Array"}, {"array", nrm}, {"normalized", false}}}}},
               {"index", {{"type", "Uint32Array"}, {"array", index}}}}}});
        const bool has_material =
            grp.material >= 1 && static_cast<std::size_t>(grp.material) <= mesh.materials.size();
        children.push_back(
            {{"uuid", "grp-" + std::to_string(g)},
             {"type", "Mesh"},
             {"name", grp.label.empty() ? "group " + std::to_string(g) : grp.label},
             {"userData", {{"group", g}, {"material", grp.material - 1}}},
             {"matrixAutoUpdate", false},
             {"geometry", id},
             {"material", has_material ? "mat-" + std::to_string(grp.material - 1) : "mat-none"}});
    }
    json root = {
        {"metadata", {{"version", 4.6}, {"type", "Object"}, {"generator", "vantor-sim serve"}}},
        {"geometries", geometries},
        {"materials", materials},
        {"object", {{"uuid", "mesh"}, {"type", "Group"}, {"name", mesh.source}, {"children", children}}}};
    return Dump(root);
}

std::string Flight::Hello() const
{
    sim::Simulation &s = *sim_;
    json vessels = json::array();
    for (const std::string &name : s.VesselNames()) {
        json meshes = json::array();
        for (UINT i = 0; i < s.MeshCount(name); ++i) {
            const sim::Mesh *m = s.MeshTemplate(name, i);
            if (m == nullptr || m->source.empty()) continue;
            meshes.push_back({{"index", i}, {"mesh", m->source}, {"url", "/meshes/" + m->source + ".json"}});
        }
        json v = {{"name", name}, {"meshes", meshes}};
        if (VESSEL *iface = s.Vessel(name)) v["class"] = iface->GetClassName();
        vessels.push_back(v);
    }
    return Dump({{"type", "hello"},
                 {"scenario", scenario_name_},
                 {"frame", options_.frame_s},
                 {"warp", s.TimeAcceleration()},
                 {"focus", s.Focus()},
                 {"vessels", vessels}});
}

std::string Flight::State()
{
    sim::Simulation &s = *sim_;
    const std::string focus = s.Focus();
    const VECTOR3 origin = focus.empty() ? VECTOR3{} : s.Pose(focus).pos;
    const VECTOR3 sun = s.BodyPosition("Sun");
    json vessels = json::array();
    for (const std::string &name : s.VesselNames()) {
        const sim::VesselPose pose = s.Pose(name);
        const VECTOR3 to_sun = sun - pose.pos;
        json meshes = json::array();
        for (UINT i = 0; i < s.MeshCount(name); ++i) {
            const sim::Mesh *m = s.MeshTemplate(name, i);
            if (m == nullptr) continue;
            json groups = json::array();
            for (const sim::GroupPose &g : s.GroupPoses(name, i))
                groups.push_back(json::array({static_cast<float>(g.rot.m11), static_cast<float>(g.rot.m12),
                                              static_cast<float>(g.rot.m13), static_cast<float>(g.rot.m21),
                                              static_cast<float>(g.rot.m22), static_cast<float>(g.rot.m23),
                                              static_cast<float>(g.rot.m31), static_cast<float>(g.rot.m32),
                                              static_cast<float>(g.rot.m33), static_cast<float>(g.shift.x),
                                              static_cast<float>(g.shift.y), static_cast<float>(g.shift.z)}));
            json materials = json::array();
            for (const MATERIAL &mat : m->materials)
                materials.push_back({{"diffuse", Colour(mat.diffuse)}, {"emissive", Colour(mat.emissive)}});
            meshes.push_back(
                {{"index", i}, {"mesh", m->source}, {"groups", groups}, {"materials", materials}});
        }
        json thrusters = json::array();
        for (const sim::ThrusterInfo &th : s.Thrusters(name))
            if (!th.deleted && th.level > 0)
                thrusters.push_back({{"pos", Vec(th.pos)}, {"dir", Vec(th.dir)}, {"level", th.level}});
        json v = {{"name", name},
                  {"pos", Vec(pose.pos - origin)},
                  {"rot", Mat(pose.rot)},
                  {"sun_distance", length(to_sun)},
                  {"speed", length(pose.vel)},
                  {"meshes", meshes},
                  {"thrusters", thrusters}};
        if (name == focus) {
            const sim::VesselSample sample = s.Sample(name);
            json lines = json::object();
            for (const auto &[key, value] : s.ModuleLines(name))
                lines[key] = value;
            v["module"] = lines;
            v["mass"] = sample.mass;
            v["propellant"] = sample.propellant;
            v["vrot"] = Vec(sample.vrot);
        }
        vessels.push_back(v);
    }
    const VECTOR3 sun_rel = sun - origin;
    return Dump({{"type", "state"},
                 {"frame", frames_},
                 {"t", s.SimTime()},
                 {"mjd", s.Mjd()},
                 {"date", DateText(s.Mjd())},
                 {"warp", s.TimeAcceleration()},
                 {"paused", paused_},
                 {"realtime", realtime_},
                 {"behind", behind_},
                 {"focus", focus},
                 {"sun", {{"pos", Vec(sun_rel)}, {"radius", s.BodyRadius("Sun")}}},
                 {"vessels", vessels}});
}

std::string Flight::Hud(int width, int height)
{
    const sim::HudRecording rec = sim_->DrawHud(width, height);
    json calls = json::array();
    for (const sim::TextCall &c : rec.calls)
        calls.push_back({{"x", c.x},
                         {"y", c.y},
                         {"colour", HexColour(c.colour)},
                         {"align", c.align == 1   ? "center"
                                   : c.align == 2 ? "right"
                                                  : "left"},
                         {"text", c.Utf8()}});
    return Dump({{"type", "hud"},
                 {"frame", frames_},
                 {"width", width},
                 {"height", height},
                 {"font_px", rec.font_px},
                 {"ascent_px", rec.ascent_px},
                 {"calls", calls}});
}

} // namespace vantor::serve
