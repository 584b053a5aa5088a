// Records, handles and host functions of the vessel plug-in binding.
//
// Declarations follow the names and call shapes the vessel modules use, so a module
// written against this binding also builds against the simulator's own SDK. The
// functions are implemented by the headless simulator (libvantor_sim).
#pragma once

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------------
// Platform words and linkage
// ---------------------------------------------------------------------------------
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using UINT = unsigned int;
using HINSTANCE = void *;

#define OAPIFUNC __attribute__((visibility("default")))
#define DLLCLBK extern "C" __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------
// Opaque handles: the host owns what they name, modules only pass them back.
// ---------------------------------------------------------------------------------
// clang-format off
using OBJHANDLE = void *;                   // celestial body or vessel
using THRUSTER_HANDLE = void *;
using PROPELLANT_HANDLE = void *;
using THGROUP_HANDLE = void *;
using MESHHANDLE = void *;                  // loaded mesh (template)
using DEVMESHHANDLE = void *;               // device mesh of a visual
using ANIMATIONCOMPONENT_HANDLE = void *;
using VISHANDLE = void *;
using FILEHANDLE = void *;                  // scenario or configuration file
using SURFHANDLE = void *;                  // texture
using PSTREAM_HANDLE = void *;
using AIRFOILHANDLE = void *;
// clang-format on

// ---------------------------------------------------------------------------------
// Vectors and matrices
// ---------------------------------------------------------------------------------
struct VECTOR3 {
    double x, y, z;
};

struct MATRIX3 {
    double m11, m12, m13;
    double m21, m22, m23;
    double m31, m32, m33;
};

// One operation a line.
// clang-format off
inline VECTOR3 _V(double x, double y, double z) { return VECTOR3{x, y, z}; }
inline VECTOR3 operator+(const VECTOR3 &a, const VECTOR3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VECTOR3 operator-(const VECTOR3 &a, const VECTOR3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VECTOR3 operator-(const VECTOR3 &a) { return {-a.x, -a.y, -a.z}; }
inline VECTOR3 operator*(const VECTOR3 &a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline VECTOR3 operator/(const VECTOR3 &a, double f) { return {a.x / f, a.y / f, a.z / f}; }
inline VECTOR3 &operator+=(VECTOR3 &a, const VECTOR3 &b) { a = a + b; return a; }
inline VECTOR3 &operator-=(VECTOR3 &a, const VECTOR3 &b) { a = a - b; return a; }
inline double dotp(const VECTOR3 &a, const VECTOR3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR3 crossp(const VECTOR3 &a, const VECTOR3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const VECTOR3 &a) { return std::sqrt(dotp(a, a)); }
// clang-format on

// ---------------------------------------------------------------------------------
// Vessel status record (position and velocity relative to the reference body, in
// global axes; orientation as Euler angles; angular velocity in vessel axes)
// ---------------------------------------------------------------------------------
struct VESSELSTATUS {
    VECTOR3 rpos;    // [m]     position relative to rbody
    VECTOR3 rvel;    // [m/s]   velocity relative to rbody
    VECTOR3 vrot;    // [rad/s] angular velocity, vessel axes
    VECTOR3 arot;    // [rad]   Euler angles (alpha, beta, gamma)
    double fuel;     // [-]     propellant fill fraction
    double eng_main; // [-]     main engine level (negative: retro)
    double eng_hovr; // [-]     hover engine level
    OBJHANDLE rbody; // reference body
    OBJHANDLE base;  // landing base, if landed
    int port;        // landing pad index
    int status;      // 0 free flight, 1 landed
    VECTOR3 vdata[10];
    double fdata[10];
    DWORD flag[10];
};

// ---------------------------------------------------------------------------------
// Mesh materials
// ---------------------------------------------------------------------------------
struct COLOUR4 {
    float r, g, b, a;
};

struct MATERIAL {
    COLOUR4 diffuse;
    COLOUR4 ambient;
    COLOUR4 specular;
    COLOUR4 emissive;
    float power; // specular power
};

// ---------------------------------------------------------------------------------
// HUD
// ---------------------------------------------------------------------------------
struct HUDPAINTSPEC {
    int W, H;       // [px] surface size
    int CX, CY;     // [px] centre
    double Scale;   // [px/deg]
    int Markersize; // [px]
};

// ---------------------------------------------------------------------------------
// Particle streams (exhaust and venting)
// ---------------------------------------------------------------------------------
struct PARTICLESTREAMSPEC {
    DWORD flags;
    double srcsize;     // [m]   particle size at creation
    double srcrate;     // [1/s] generation rate
    double v0;          // [m/s] emission velocity
    double srcspread;   // [-]   velocity spread
    double lifetime;    // [s]
    double growthrate;  // [m/s]
    double atmslowdown; // [-]
    enum LTYPE { EMISSIVE, DIFFUSE } ltype;
    enum LEVELMAP { LVL_FLAT, LVL_LIN, LVL_SQRT, LVL_PLIN, LVL_PSQRT } levelmap;
    double lmin, lmax;
    enum ATMSMAP { ATM_FLAT, ATM_PLIN, ATM_PLOG } atmsmap;
    double amin, amax;
    SURFHANDLE tex;
};

// ---------------------------------------------------------------------------------
// Animation transforms. The host keeps a pointer to each record handed to
// AddAnimationComponent for as long as the vessel lives.
// ---------------------------------------------------------------------------------
struct MGROUP_TRANSFORM {
    enum TYPE { NULLTRANSFORM, ROTATE, TRANSLATE, SCALE };
    MGROUP_TRANSFORM(TYPE type, UINT mesh, UINT *grp, UINT ngrp)
        : type(type), mesh(mesh), grp(grp), ngrp(ngrp)
    {
    }
    TYPE type;
    UINT mesh; // mesh index within the vessel
    UINT *grp; // group indices within the mesh
    UINT ngrp;
};

struct MGROUP_ROTATE : MGROUP_TRANSFORM {
    MGROUP_ROTATE(UINT mesh, UINT *grp, UINT ngrp, const VECTOR3 &ref, const VECTOR3 &axis, float angle)
        : MGROUP_TRANSFORM(ROTATE, mesh, grp, ngrp), ref(ref), axis(axis), angle(angle)
    {
    }
    VECTOR3 ref;  // [m]   pivot, vessel frame
    VECTOR3 axis; // [-]   rotation axis, vessel frame
    float angle;  // [rad] rotation at full fraction
};

struct MGROUP_TRANSLATE : MGROUP_TRANSFORM {
    MGROUP_TRANSLATE(UINT mesh, UINT *grp, UINT ngrp, const VECTOR3 &shift)
        : MGROUP_TRANSFORM(TRANSLATE, mesh, grp, ngrp), shift(shift)
    {
    }
    VECTOR3 shift; // [m] translation at full fraction, vessel frame
};

// ---------------------------------------------------------------------------------
// Thruster groups and airfoils
// ---------------------------------------------------------------------------------
enum THGROUP_TYPE {
    THGROUP_MAIN = 0,
    THGROUP_RETRO = 1,
    THGROUP_HOVER = 2,
    THGROUP_ATT_PITCHUP = 3,
    THGROUP_ATT_PITCHDOWN = 4,
    THGROUP_ATT_YAWLEFT = 5,
    THGROUP_ATT_YAWRIGHT = 6,
    THGROUP_ATT_BANKLEFT = 7,
    THGROUP_ATT_BANKRIGHT = 8,
    THGROUP_ATT_RIGHT = 9,
    THGROUP_ATT_LEFT = 10,
    THGROUP_ATT_UP = 11,
    THGROUP_ATT_DOWN = 12,
    THGROUP_ATT_FORWARD = 13,
    THGROUP_ATT_BACK = 14,
    THGROUP_USER = 0x40
};

enum AIRFOIL_ORIENTATION { LIFT_VERTICAL = 0, LIFT_HORIZONTAL = 1 };

class VESSEL;
// Airfoil coefficients from flow angle [rad], Mach and Reynolds numbers.
using AirfoilCoeffFuncEx = void (*)(VESSEL *v, double aoa, double M, double Re, void *context, double *cl,
                                    double *cm, double *cd);

// ---------------------------------------------------------------------------------
// Keyboard: PC scan codes; a key is held when bit 0x80 of its state byte is set.
// ---------------------------------------------------------------------------------
#define KEYDOWN(buf, key) (((buf)[key] & 0x80) != 0)
#define KEYMOD_SHIFT(buf) (KEYDOWN(buf, OAPI_KEY_LSHIFT) || KEYDOWN(buf, OAPI_KEY_RSHIFT))
#define KEYMOD_CONTROL(buf) (KEYDOWN(buf, OAPI_KEY_LCONTROL) || KEYDOWN(buf, OAPI_KEY_RCONTROL))

// The codes by keyboard row.
// clang-format off
enum : DWORD {
    OAPI_KEY_ESCAPE = 0x01,
    OAPI_KEY_1 = 0x02, OAPI_KEY_2 = 0x03, OAPI_KEY_3 = 0x04, OAPI_KEY_4 = 0x05, OAPI_KEY_5 = 0x06,
    OAPI_KEY_6 = 0x07, OAPI_KEY_7 = 0x08, OAPI_KEY_8 = 0x09, OAPI_KEY_9 = 0x0A, OAPI_KEY_0 = 0x0B,
    OAPI_KEY_Q = 0x10, OAPI_KEY_W = 0x11, OAPI_KEY_E = 0x12, OAPI_KEY_R = 0x13, OAPI_KEY_T = 0x14,
    OAPI_KEY_Y = 0x15, OAPI_KEY_U = 0x16, OAPI_KEY_I = 0x17, OAPI_KEY_O = 0x18, OAPI_KEY_P = 0x19,
    OAPI_KEY_LCONTROL = 0x1D,
    OAPI_KEY_A = 0x1E, OAPI_KEY_S = 0x1F, OAPI_KEY_D = 0x20, OAPI_KEY_F = 0x21, OAPI_KEY_G = 0x22,
    OAPI_KEY_H = 0x23, OAPI_KEY_J = 0x24, OAPI_KEY_K = 0x25, OAPI_KEY_L = 0x26,
    OAPI_KEY_LSHIFT = 0x2A,
    OAPI_KEY_Z = 0x2C, OAPI_KEY_X = 0x2D, OAPI_KEY_C = 0x2E, OAPI_KEY_V = 0x2F, OAPI_KEY_B = 0x30,
    OAPI_KEY_N = 0x31, OAPI_KEY_M = 0x32,
    OAPI_KEY_RSHIFT = 0x36,
    OAPI_KEY_NUMPAD7 = 0x47, OAPI_KEY_NUMPAD8 = 0x48, OAPI_KEY_NUMPAD9 = 0x49,
    OAPI_KEY_NUMPAD4 = 0x4B, OAPI_KEY_NUMPAD5 = 0x4C, OAPI_KEY_NUMPAD6 = 0x4D,
    OAPI_KEY_NUMPAD1 = 0x4F, OAPI_KEY_NUMPAD2 = 0x50, OAPI_KEY_NUMPAD3 = 0x51, OAPI_KEY_NUMPAD0 = 0x52,
    OAPI_KEY_RCONTROL = 0x9D,
};
// clang-format on

// ---------------------------------------------------------------------------------
// Host functions
// ---------------------------------------------------------------------------------

// Bodies and objects
OAPIFUNC OBJHANDLE oapiGetGbodyByName(char *name);  // null for an unknown name
OAPIFUNC OBJHANDLE oapiGetVesselByName(char *name); // null for an unknown name
OAPIFUNC OBJHANDLE oapiGetFocusObject();
OAPIFUNC VESSEL *oapiGetVesselInterface(OBJHANDLE hVessel);
OAPIFUNC void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3 *pos); // [m]   heliocentric
OAPIFUNC void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3 *vel); // [m/s]
OAPIFUNC double oapiGetSize(OBJHANDLE hObj);                  // [m]   mean radius
OAPIFUNC double oapiGetMass(OBJHANDLE hObj);                  // [kg]
OAPIFUNC OBJHANDLE oapiCreateVessel(const char *name, const char *classname, const VESSELSTATUS &status);

// Time
OAPIFUNC double oapiGetSimTime();          // [s] since the scenario started
OAPIFUNC double oapiGetSimStep();          // [s] length of the current frame
OAPIFUNC double oapiGetSimMJD();           // [d]
OAPIFUNC double oapiGetTimeAcceleration(); // [-]

// Meshes and materials
OAPIFUNC MESHHANDLE oapiLoadMesh(const char *fname);       // independent copy per call
OAPIFUNC MESHHANDLE oapiLoadMeshGlobal(const char *fname); // same as oapiLoadMesh here
OAPIFUNC DWORD oapiMeshGroupCount(MESHHANDLE hMesh);
OAPIFUNC DWORD oapiMeshMaterialCount(MESHHANDLE hMesh);
OAPIFUNC MATERIAL *oapiMeshMaterial(MESHHANDLE hMesh, DWORD idx); // null for a missing index
OAPIFUNC int oapiSetMaterial(DEVMESHHANDLE hMesh, int matidx, const MATERIAL *mat);
OAPIFUNC SURFHANDLE oapiRegisterExhaustTexture(char *name);

// Aerodynamics helpers
OAPIFUNC double oapiGetInducedDrag(double cl, double A, double e);
OAPIFUNC double oapiGetWaveDrag(double M, double M1, double M2, double M3, double cmax);

// Scenario files
OAPIFUNC bool oapiReadScenario_nextline(FILEHANDLE scn, char *&line); // false after the block
OAPIFUNC void oapiWriteScenario_string(FILEHANDLE scn, char *item, char *string);
OAPIFUNC void oapiWriteScenario_int(FILEHANDLE scn, char *item, int i);
OAPIFUNC void oapiWriteScenario_float(FILEHANDLE scn, char *item, double d);
OAPIFUNC void oapiWriteScenario_vec(FILEHANDLE scn, char *item, const VECTOR3 &vec);

// Log
OAPIFUNC void oapiWriteLog(const char *line);

// Module binding: a module calls InitLib with its own handle when it is loaded.
OAPIFUNC void InitLib(HINSTANCE hModule);

// "Aug 28 2016" -> 160828 (two-digit year, month, day).
inline int Date2Int(const char *date)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (date[0] == months[i][0] && date[1] == months[i][1] && date[2] == months[i][2]) {
            month = i + 1;
            break;
        }
    }
    int day = 0;
    for (int i = 4; i < 6; ++i)
        if (date[i] >= '0' && date[i] <= '9') day = day * 10 + (date[i] - '0');
    int year = 0;
    for (int i = 7; i < 11 && date[i]; ++i)
        year = year * 10 + (date[i] - '0');
    return (year % 100) * 10000 + month * 100 + day;
}
