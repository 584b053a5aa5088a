// The host functions of the binding (oapi*), acting on the current Simulation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/src/internal.h"

using vantor::sim::Current;
using vantor::sim::Mesh;
using vantor::sim::detail::Body;
using vantor::sim::detail::FileKind;
using vantor::sim::detail::ReadBlock;
using vantor::sim::detail::VesselRec;
using vantor::sim::detail::WriteBlock;

namespace {

// Compares addresses instead of casting, so a vessel's handle or a stale one gives null without
// being dereferenced.
const Body *BodyOf(OBJHANDLE h)
{
    auto *s = Current();
    if (s == nullptr || h == nullptr) return nullptr;
    for (const Body &b : s->bodies)
        if (h == &b) return &b;
    return nullptr;
}

// Answers only for the current simulation; without one, every handle gives null.
const VesselRec *VesselOf(OBJHANDLE h)
{
    auto *s = Current();
    return s != nullptr ? s->FindVesselHandle(h) : nullptr;
}

// The cast happens only once the world has recognised the handle as a loaded mesh. Device meshes
// have their own test in oapiSetMaterial.
Mesh *MeshOf(MESHHANDLE h)
{
    auto *s = Current();
    return s != nullptr && s->IsLoadedMesh(h) ? static_cast<Mesh *>(h) : nullptr;
}

// Read and write blocks travel as the same handle type and are told apart by kind, which is read
// through the cast. The handle must therefore be null or point to one of the two blocks.
WriteBlock *Writer(FILEHANDLE f)
{
    auto *w = static_cast<WriteBlock *>(f);
    return w != nullptr && w->kind == FileKind::Write ? w : nullptr;
}

// Queues one key and value for SaveText to print; a handle that is not a write block is ignored.
// The block's current host flag is stored with the line.
void Write(FILEHANDLE scn, const char *item, const std::string &value)
{
    if (WriteBlock *w = Writer(scn)) w->lines.push_back({item != nullptr ? item : "", value, w->host});
}

} // namespace

// --- Bodies and objects -----------------------------------------------------------
OBJHANDLE oapiGetGbodyByName(char *name)
{
    // Called every step by every probe: plain comparisons, no allocation.
    auto *s = Current();
    if (s == nullptr || name == nullptr) return nullptr;
    // The handle is the body's own address, which is what BodyOf later compares against. Names
    // must match exactly, case included.
    for (Body &b : s->bodies)
        if (std::strcmp(name, b.name) == 0) return &b;
    return nullptr;
}

OBJHANDLE oapiGetVesselByName(char *name)
{
    auto *s = Current();
    if (s == nullptr || name == nullptr) return nullptr;
    return s->FindVessel(name);
}

OBJHANDLE oapiGetFocusObject()
{
    auto *s = Current();
    return s != nullptr ? s->focus : nullptr;
}

VESSEL *oapiGetVesselInterface(OBJHANDLE hVessel)
{
    const VesselRec *v = VesselOf(hVessel);
    return v != nullptr ? v->iface : nullptr;
}

// A non-null pos is always written: an unknown handle gives the zero vector, which a caller cannot
// tell from an object at the origin.
void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3 *pos)
{
    if (pos == nullptr) return;
    if (const Body *b = BodyOf(hObj)) {
        *pos = b->pos;
    } else if (const VesselRec *v = VesselOf(hObj)) {
        *pos = v->pos;
    } else {
        *pos = VECTOR3{0, 0, 0};
    }
}

// Follows the same rule as oapiGetGlobalPos, so an unknown handle reads as an object at rest.
void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3 *vel)
{
    if (vel == nullptr) return;
    if (const Body *b = BodyOf(hObj)) {
        *vel = b->vel;
    } else if (const VesselRec *v = VesselOf(hObj)) {
        *vel = v->vel;
    } else {
        *vel = VECTOR3{0, 0, 0};
    }
}

double oapiGetSize(OBJHANDLE hObj)
{
    if (const Body *b = BodyOf(hObj)) return b->radius_m;
    if (const VesselRec *v = VesselOf(hObj)) return v->size_m;
    return 0.0;
}

// A body's mass is a stored value, while a vessel's is asked of the record at each call.
double oapiGetMass(OBJHANDLE hObj)
{
    if (const Body *b = BodyOf(hObj)) return b->mass_kg;
    if (const VesselRec *v = VesselOf(hObj)) return v->Mass();
    return 0.0;
}

// Creates from a status with no scenario block, the reverse of CreateVessels, which passes a block
// and no status. An Error becomes a warning and a null handle, so it does not unwind through the
// calling module.
OBJHANDLE oapiCreateVessel(const char *name, const char *classname, const VESSELSTATUS &status)
{
    auto *s = Current();
    if (s == nullptr) return nullptr;
    try {
        return s->Create(name != nullptr ? name : "", classname != nullptr ? classname : "", &status,
                         nullptr);
    } catch (const vantor::sim::Error &e) {
        s->Warn(std::string("oapiCreateVessel(\"") + (name != nullptr ? name : "") + "\", \"" +
                (classname != nullptr ? classname : "") + "\") failed: " + e.what());
        return nullptr;
    }
}

// --- Time ---------------------------------------------------------------------------
double oapiGetSimTime()
{
    auto *s = Current();
    return s != nullptr ? s->t_s : 0.0;
}

double oapiGetSimStep()
{
    auto *s = Current();
    return s != nullptr ? s->simstep_s : 0.0;
}

double oapiGetSimMJD()
{
    auto *s = Current();
    return s != nullptr ? s->Mjd() : 0.0;
}

double oapiGetTimeAcceleration()
{
    auto *s = Current();
    // Without a simulation the neutral factor is 1, not 0, so a caller may still multiply or
    // divide by it.
    return s != nullptr ? s->time.warp : 1.0;
}

// --- Meshes and materials -----------------------------------------------------------
MESHHANDLE oapiLoadMesh(const char *fname)
{
    auto *s = Current();
    if (s == nullptr || fname == nullptr) return nullptr;
    try {
        return s->LoadMesh(fname);
    } catch (const vantor::sim::Error &e) {
        // Inside a vessel's creation the failure fails the creation; otherwise a warning.
        if (s->creation_depth > 0) {
            // Only the first failure is kept, so a later one in the same creation does not hide
            // it.
            if (s->creation_error.empty()) s->creation_error = e.what();
        } else {
            s->Warn(e.what());
        }
        return nullptr;
    }
}

// There is no separate global store: both calls load through the same path and handle failures
// alike.
MESHHANDLE oapiLoadMeshGlobal(const char *fname)
{
    return oapiLoadMesh(fname);
}

DWORD oapiMeshGroupCount(MESHHANDLE hMesh)
{
    const Mesh *m = MeshOf(hMesh);
    return m != nullptr ? static_cast<DWORD>(m->groups.size()) : 0;
}

DWORD oapiMeshMaterialCount(MESHHANDLE hMesh)
{
    const Mesh *m = MeshOf(hMesh);
    return m != nullptr ? static_cast<DWORD>(m->materials.size()) : 0;
}

// The pointer leads into the mesh's own material, so a write through it changes the loaded mesh
// for whoever else uses it. An index past the end gives null; being unsigned, it needs no lower
// check.
MATERIAL *oapiMeshMaterial(MESHHANDLE hMesh, DWORD idx)
{
    Mesh *m = MeshOf(hMesh);
    return m != nullptr && idx < m->materials.size() ? &m->materials[idx] : nullptr;
}

// Returns 0 when the material was replaced and 1 when the call was refused, in which case nothing
// has changed. The material is copied, so the caller's may go away afterwards.
int oapiSetMaterial(DEVMESHHANDLE hMesh, int matidx, const MATERIAL *mat)
{
    auto *s = Current();
    // Only device meshes of live visuals: a handle kept past its visual is refused.
    if (s == nullptr || mat == nullptr || !s->IsDeviceMesh(hMesh)) return 1;
    Mesh *m = static_cast<Mesh *>(hMesh);
    // The sign is tested before the conversion to size_t, which would turn -1 into a huge index.
    if (matidx < 0 || static_cast<size_t>(matidx) >= m->materials.size()) return 1;
    m->materials[static_cast<size_t>(matidx)] = *mat;
    return 0;
}

// The handle is the address of the stored name, so registering a name again gives the same handle.
// This relies on exhaust_textures keeping its elements in place as it grows.
SURFHANDLE oapiRegisterExhaustTexture(char *name)
{
    auto *s = Current();
    if (s == nullptr || name == nullptr) return nullptr;
    for (std::string &t : s->exhaust_textures)
        if (t == name) return &t;
    s->exhaust_textures.emplace_back(name);
    return &s->exhaust_textures.back();
}

// --- Aerodynamics helpers -----------------------------------------------------------
double oapiGetInducedDrag(double cl, double A, double e)
{
    // cd_i = cl^2 / (pi A e)
    return cl * cl / (M_PI * A * e);
}

// Zero below M1, a linear rise to cmax at M2, level up to M3, then a decline that starts from cmax
// without a jump. With 0.8, 1.0, 1.2 and cmax 0.1, M = 0.9 gives 0.05 and M = 2 about 0.038. M3
// must be at least 1 to keep the root real. Equal M1 and M2 never reach the division.
double oapiGetWaveDrag(double M, double M1, double M2, double M3, double cmax)
{
    if (M < M1) return 0.0;
    if (M < M2) return cmax * (M - M1) / (M2 - M1);
    if (M <= M3) return cmax;
    // cmax sqrt((M3^2 - 1) / (M^2 - 1)) above M3
    return cmax * std::sqrt((M3 * M3 - 1.0) / (M * M - 1.0));
}

// --- Scenario files -----------------------------------------------------------------
bool oapiReadScenario_nextline(FILEHANDLE scn, char *&line)
{
    auto *b = static_cast<ReadBlock *>(scn);
    // At the end of the block, or for a handle of the other kind, the caller's line pointer is
    // left as it was.
    if (b == nullptr || b->kind != FileKind::Read || b->next >= b->lines.size()) return false;
    auto &l = b->lines[b->next++];
    b->current_line = l.line_no;
    // Points into the block's own text, with no copy: it is valid only while the block lives, and
    // a module that edits the line edits the block.
    line = l.text.data();
    return true;
}

// A null string is written as an empty value, which SaveText prints as the key alone.
void oapiWriteScenario_string(FILEHANDLE scn, char *item, char *string)
{
    Write(scn, item, string != nullptr ? string : "");
}

void oapiWriteScenario_int(FILEHANDLE scn, char *item, int i)
{
    Write(scn, item, std::to_string(i));
}

// Keeps ten significant digits, so 1234567.891234 is saved as 1234567.891 and a reload may differ
// slightly from the running value.
void oapiWriteScenario_float(FILEHANDLE scn, char *item, double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", d);
    Write(scn, item, buf);
}

void oapiWriteScenario_vec(FILEHANDLE scn, char *item, const VECTOR3 &vec)
{
    char buf[128];
    // Each number takes at most 17 characters, as in -1.234567891e-308, so three with their spaces
    // fit the buffer easily.
    std::snprintf(buf, sizeof buf, "%.10g %.10g %.10g", vec.x, vec.y, vec.z);
    Write(scn, item, buf);
}

// --- Log and module binding ---------------------------------------------------------
void oapiWriteLog(const char *line)
{
    auto *s = Current();
    // The log keeps its first 10000 lines and drops later ones, so a module that logs every step
    // cannot grow it without end.
    if (s != nullptr && line != nullptr && s->log.size() < 10000) s->log.emplace_back(line);
}

// Only records the handle passed in, in call order; without a current simulation the call leaves
// no trace.
void InitLib(HINSTANCE hModule)
{
    if (auto *s = Current()) s->init_lib_calls.push_back(hModule);
}
