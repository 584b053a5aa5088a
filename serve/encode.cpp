// The server's messages that carry the simulation: hello, state, HUD, and the meshes.
#include "serve/encode.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/dates.h"
#include "cli/text.h"
#include "serve/flight.h"
#include "serve/json_out.h"
#include "serve/module_keys.h"
#include "serve/module_lines.h"

namespace vantor::serve {
using json = nlohmann::json;

namespace {

// Packs a colour as 0xRRGGBB, the integer form three.js reads. Channels are clamped first, because
// a value above 1 would spill into the neighbouring channel. For example (1, 0.5, 0) gives 255,
// 128, 0, since 127.5 rounds up, and so 0xFF8000.
int Rgb(const COLOUR4 &c)
{
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// "#rrggbb" of a colour word, which keeps red in bits 0-7.
std::string HexColour(DWORD word)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "#000000";
    // Byte i of the word fills characters 1+2i and 2+2i, so red comes first in the text although
    // it is the lowest byte. 0x000080FF becomes "#ff8000".
    for (int i = 0; i < 3; ++i) {
        const unsigned ch = (word >> (8 * i)) & 0xFF;
        out[1 + 2 * i] = hex[ch >> 4];
        out[2 + 2 * i] = hex[ch & 15];
    }
    return out;
}

// Compact output. Bytes that are not valid UTF-8, which names read from files may hold, become the
// replacement character; the default handler would throw instead.
std::string Dump(const json &j)
{
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// Builds three flat lists, geometries, materials and child meshes, tied together by uuid strings:
// child g refers to "geo-g" and to a "mat-" entry. The ids must match exactly, since the loader
// resolves them by text.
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
    // The fallback for groups whose material number is zero or out of range; without it their
    // children would refer to an id that does not exist.
    materials.push_back(
        {{"uuid", "mat-none"}, {"type", "MeshPhongMaterial"}, {"color", 0xcccccc}, {"side", 2}});
    for (std::size_t g = 0; g < mesh.groups.size(); ++g) {
        const sim::MeshGroup &grp = mesh.groups[g];
        std::vector<float> pos, nrm;
        pos.reserve(grp.vertices.size() * 3);
        nrm.reserve(grp.vertices.size() * 3);
        for (const sim::MeshVertex &v : grp.vertices) {
            // Positions and normals are flattened to x, y, z runs in the same vertex order, so one
            // triangle index addresses both arrays.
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
        // Group materials count from 1 and the list from 0. With three materials, 1 gives "mat-0"
        // and 3 gives "mat-2", while 0 and 4 give "mat-none".
        const bool has_material =
            grp.material >= 1 && static_cast<std::size_t>(grp.material) <= mesh.materials.size();
        // userData carries the group and zero-based material numbers, by which a client can match
        // the groups and materials in State. With matrixAutoUpdate off, three.js does not rebuild
        // the local matrix from position, rotation and scale, so a matrix set directly stays.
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

// Describes what changes rarely: the vessels, where to fetch their meshes, and the key tables.
// Flight broadcasts it again after a load and when the vessel list changes, so a client must
// accept it more than once.
std::string Flight::Hello() const
{
    sim::Simulation &s = *sim_;
    json vessels = json::array();
    for (const std::string &name : s.VesselNames()) {
        json meshes = json::array();
        for (UINT i = 0; i < s.MeshCount(name); ++i) {
            const sim::Mesh *m = s.MeshTemplate(name, i);
            // Skipped meshes leave gaps in the indices. State also lists meshes with an empty
            // source, so the two messages have to be matched by "index", not by position in the
            // array. The url leads back to FindMesh through the HTTP session.
            if (m == nullptr || m->source.empty()) continue;
            meshes.push_back({{"index", i}, {"mesh", m->source}, {"url", "/meshes/" + m->source + ".json"}});
        }
        json v = {{"name", name}, {"meshes", meshes}};
        if (VESSEL *iface = s.Vessel(name)) v["class"] = iface->GetClassName();
        vessels.push_back(v);
    }
    // The keys of each class flying, for the page's key tables.
    json keys = json::object();
    // Several vessels may share a class, so a table already stored is skipped. A vessel without an
    // interface has no "class" member and adds no keys.
    for (const json &v : vessels) {
        const ClassKeys *table = v.contains("class") ? KeysOf(v["class"].get<std::string>()) : nullptr;
        if (table == nullptr || keys.contains(table->vessel_class)) continue;
        json rows = json::array();
        for (const KeyRow &r : table->rows)
            rows.push_back({{"keys", r.keys}, {"effect", r.effect}});
        keys[std::string(table->vessel_class)] = {
            {"title", table->title}, {"rows", rows}, {"note", table->note}};
    }
    return Dump({{"type", "hello"},
                 {"scenario", scenario_name_},
                 {"frame", options_.frame_s},
                 {"warp", s.TimeAcceleration()},
                 {"focus", s.Focus()},
                 {"vessels", vessels},
                 {"keys", keys}});
}

std::string Flight::State()
{
    sim::Simulation &s = *sim_;
    const std::string focus = s.Focus();
    // Positions are sent relative to the focus vessel, subtracted here in double precision. Near
    // 1.5e11 a 32-bit float moves in steps of 16384, so absolute positions would make nearby
    // vessels jump on a page that draws with floats. Without a focus the origin is zero and
    // positions stay absolute.
    const VECTOR3 origin = focus.empty() ? VECTOR3{} : s.Pose(focus).pos;
    const VECTOR3 sun = s.BodyPosition("Sun"), sun_vel = s.BodyVelocity("Sun");
    JsonOut j;
    auto vec = [&](const VECTOR3 &v) { j.Array().Num(v.x).Num(v.y).Num(v.z).End(); };
    auto rgba = [&](const COLOUR4 &c) { j.Array().Num(c.r).Num(c.g).Num(c.b).Num(c.a).End(); };
    // Shared by every client, so written once per frame: what a key changes shows in it.
    j.Object().Key("behind").Bool(behind_).Key("type").Str("state");
    j.Key("frame").Int(frames_).Key("t").Num(s.SimTime()).Key("mjd").Num(s.Mjd());
    j.Key("date").Str(cli::FormatMjd(s.Mjd())).Key("warp").Num(s.TimeAcceleration());
    j.Key("paused").Bool(paused_).Key("realtime").Num(realtime_).Key("focus").Str(focus);
    j.Key("sun").Object().Key("pos");
    // The Sun is shifted by the same origin as the vessels, so directions between them hold.
    vec(sun - origin);
    j.Key("radius").Num(s.BodyRadius("Sun")).End();
    j.Key("vessels").Array();
    for (const std::string &name : s.VesselNames()) {
        const sim::VesselPose pose = s.Pose(name);
        const MATRIX3 &r = pose.rot;
        j.Object().Key("name").Str(name).Key("pos");
        vec(pose.pos - origin);
        j.Key("rot").Array().Num(r.m11).Num(r.m12).Num(r.m13).Num(r.m21).Num(r.m22).Num(r.m23).Num(r.m31);
        j.Num(r.m32).Num(r.m33).End();
        // Distance and speed come from the unshifted pose: speed is relative to the Sun, not to
        // the focus vessel.
        j.Key("sun_distance").Num(length(sun - pose.pos)).Key("speed").Num(length(pose.vel - sun_vel));
        j.Key("meshes").Array();
        for (UINT i = 0; i < s.MeshCount(name); ++i) {
            const sim::Mesh *m = s.MeshTemplate(name, i);
            if (m == nullptr) continue;
            j.Object().Key("index").Int(i).Key("mesh").Str(m->source).Key("groups").Array();
            // Every group writes exactly one element, an array or a 0, so an entry's position
            // tells which group it belongs to. Leaving out an unmoved group would shift those
            // after it.
            for (const sim::GroupPose &g : s.GroupPoses(name, i)) {
                const MATRIX3 &q = g.rot;
                // Most groups never move: 0 stands for the identity.
                if (q.m11 == 1 && q.m22 == 1 && q.m33 == 1 && q.m12 == 0 && q.m13 == 0 && q.m21 == 0 &&
                    q.m23 == 0 && q.m31 == 0 && q.m32 == 0 && g.shift.x == 0 && g.shift.y == 0 &&
                    g.shift.z == 0) {
                    j.Int(0);
                    continue;
                }
                j.Array();
                // Twelve numbers: the rotation row by row, then the shift.
                for (double x : {q.m11, q.m12, q.m13, q.m21, q.m22, q.m23, q.m31, q.m32, q.m33, g.shift.x,
                                 g.shift.y, g.shift.z})
                    j.Num(static_cast<float>(x));
                j.End();
            }
            j.End().Key("materials").Array();
            // Materials are repeated in each state because their colours can change in flight; the
            // order is that of the list in MeshJson.
            for (const MATERIAL &mat : m->materials) {
                j.Object().Key("diffuse");
                rgba(mat.diffuse);
                j.Key("emissive");
                rgba(mat.emissive);
                j.End();
            }
            j.End().End();
        }
        j.End().Key("thrusters").Array();
        for (const sim::ThrusterInfo &th : s.Thrusters(name)) {
            // Written as a negated test so that a NaN level is dropped along with zero and
            // negative ones.
            if (th.deleted || !(th.level > 0)) continue;
            j.Object().Key("pos");
            vec(th.pos);
            j.Key("dir");
            vec(th.dir);
            j.Key("level").Num(th.level).End();
        }
        j.End();
        // Module lines, masses and rotation rates go out for the focus vessel alone, which keeps
        // the message small when many vessels fly. The extra keys join the vessel object that is
        // still open.
        if (name == focus) {
            const sim::VesselSample sample = s.Sample(name);
            WriteModuleLines(j, s.ModuleLines(name));
            j.Key("mass").Num(sample.mass).Key("propellant").Num(sample.propellant).Key("vrot");
            vec(sample.vrot);
        }
        j.End();
    }
    j.End().End();
    return j.Take();
}

// Sends the HUD as text calls for the client to draw, laid out for its own viewport size, so the
// result cannot be shared between clients of different sizes. The frame number is the same counter
// as in State, so the two can be paired.
std::string Flight::Hud(int width, int height)
{
    const sim::HudRecording rec = sim_->DrawHud(width, height);
    JsonOut j;
    j.Object().Key("type").Str("hud").Key("frame").Int(frames_).Key("width").Int(width).Key("height").Int(
        height);
    j.Key("font_px").Num(rec.font_px).Key("ascent_px").Num(rec.ascent_px).Key("calls").Array();
    for (const sim::TextCall &c : rec.calls) {
        j.Object().Key("x").Int(c.x).Key("y").Int(c.y).Key("colour").Str(HexColour(c.colour));
        // 1 is centre and 2 is right; other values fall back to left.
        j.Key("align")
            .Str(c.align == 1   ? "center"
                 : c.align == 2 ? "right"
                                : "left")
            .Key("text")
            .Str(c.Utf8());
        j.End();
    }
    j.End().End();
    return j.Take();
}

} // namespace vantor::serve
