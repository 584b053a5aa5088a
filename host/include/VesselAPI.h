// Vessel classes of the plug-in binding: VESSEL (host operations on one vessel),
// VESSEL2 (callbacks with their base behaviour) and VESSEL3 (Sketchpad HUD).
#pragma once

#include "DrawAPI.h"
#include "OrbiterAPI.h"

// Lets a vessel module work on one vessel held by the host: define its mass, meshes, engines and
// animations, read and set its flight state, and receive the host's callbacks. The object itself
// carries a handle, a flight model number and a version, which is why even the setters are const.
// Handles from the Create calls are passed back to later calls, so a propellant resource must
// exist before a thruster can name it, and thrusters before they are grouped. The derived classes
// add callbacks in two layers, each with a base behaviour that stands unless a module overrides
// it.
class OAPIFUNC VESSEL {
public:
    VESSEL(OBJHANDLE hVessel, int fmodel = 1);
    virtual ~VESSEL();

    OBJHANDLE GetHandle() const;
    const char *GetName() const;
    const char *GetClassName() const;
    // Tells which layer of the class chain an object was built as, so a caller holding a plain
    // VESSEL pointer can check for 2 before treating it as a VESSEL3.
    int Version() const { return version; } // 0 VESSEL, 1 VESSEL2, 2 VESSEL3

    // Definition
    void SetSize(double size) const; // [m]
    double GetSize() const;
    void SetEmptyMass(double m) const; // [kg]
    double GetEmptyMass() const;
    double GetMass() const;                // [kg] empty plus propellant
    // Per unit mass, so the values stay valid as propellant burns off: 2 m^2 on a vessel of 500 kg
    // is a moment of 1000 kg m^2.
    void SetPMI(const VECTOR3 &pmi) const; // [m^2] principal moments per unit mass
    void GetPMI(VECTOR3 &pmi) const;
    void SetCrossSections(const VECTOR3 &cs) const; // [m^2]
    void SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const;
    void SetRotDrag(const VECTOR3 &rd) const;
    void SetTouchdownPoints(const VECTOR3 &pt1, const VECTOR3 &pt2, const VECTOR3 &pt3) const;
    void SetCameraOffset(const VECTOR3 &co) const;

    // Meshes
    UINT AddMesh(MESHHANDLE hMesh, const VECTOR3 *ofs = nullptr) const;
    // MESHHANDLE is a plain void pointer, so a string literal selects this overload, while a bare
    // nullptr as first argument would be ambiguous between the two.
    UINT AddMesh(const char *meshname, const VECTOR3 *ofs = nullptr) const;
    bool DelMesh(UINT idx, bool retain_anim = false) const;
    void SetMeshVisibilityMode(UINT idx, WORD mode) const;
    UINT GetMeshCount() const; // meshes added and not deleted
    DEVMESHHANDLE GetDevMesh(VISHANDLE vis, UINT idx) const;

    // Propellant
    PROPELLANT_HANDLE CreatePropellantResource(double maxmass, double mass = -1.0,
                                               double efficiency = 1.0) const;
    double GetPropellantMass(PROPELLANT_HANDLE ph) const; // [kg]
    void SetPropellantMass(PROPELLANT_HANDLE ph, double mass) const;
    double GetPropellantMaxMass(PROPELLANT_HANDLE ph) const;
    double GetTotalPropellantMass() const;
    DWORD GetPropellantCount() const;
    PROPELLANT_HANDLE GetPropellantHandleByIndex(DWORD idx) const;

    // Thrusters
    THRUSTER_HANDLE CreateThruster(const VECTOR3 &pos, const VECTOR3 &dir, double maxth0,
                                   PROPELLANT_HANDLE hp = nullptr, double isp0 = 0.0, double isp_ref = 0.0,
                                   double p_ref = 101.4e3) const;
    // Takes the handle by reference in order to clear it; other copies of the same handle, in a
    // module's own arrays for instance, are not reached and must be dropped by the caller.
    bool DelThruster(THRUSTER_HANDLE &th) const; // clears th
    DWORD GetThrusterCount() const;              // thrusters not deleted
    THRUSTER_HANDLE GetThrusterHandleByIndex(DWORD idx) const;
    double GetThrusterLevel(THRUSTER_HANDLE th) const;
    void SetThrusterLevel(THRUSTER_HANDLE th, double level) const;
    double GetThrusterMax0(THRUSTER_HANDLE th) const; // [N]
    // A specific impulse given as exhaust velocity, not in seconds: 3000 m/s corresponds to about
    // 306 s at standard gravity.
    double GetThrusterIsp0(THRUSTER_HANDLE th) const; // [m/s]
    void GetThrusterRef(THRUSTER_HANDLE th, VECTOR3 &pos) const;
    void GetThrusterDir(THRUSTER_HANDLE th, VECTOR3 &dir) const;
    PROPELLANT_HANDLE GetThrusterResource(THRUSTER_HANDLE th) const;
    THGROUP_HANDLE CreateThrusterGroup(THRUSTER_HANDLE *th, int nth, THGROUP_TYPE thgt) const; // copies th
    bool DelThrusterGroup(THGROUP_TYPE thgt, bool delth = false) const; // empties it; false when it had none
    DWORD GetGroupThrusterCount(THGROUP_TYPE thgt) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_TYPE thgt, DWORD idx) const;
    void SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const; // no group: nothing
    double GetThrusterGroupLevel(THGROUP_TYPE thgt) const;
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex = nullptr) const;
    PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE th, PARTICLESTREAMSPEC *pss = nullptr) const;

    // Aerodynamics
    AIRFOILHANDLE CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3 &ref, AirfoilCoeffFuncEx cf,
                                 void *context, double c, double S, double A) const;

    // Animations
    UINT CreateAnimation(double initial_state) const;
    // The host keeps the trans pointer, and the record in turn points at the caller's array of
    // group indices. Both must therefore live as long as the vessel; a local variable of the
    // defining method would dangle.
    ANIMATIONCOMPONENT_HANDLE AddAnimationComponent(UINT anim, double state0, double state1,
                                                    MGROUP_TRANSFORM *trans,
                                                    ANIMATIONCOMPONENT_HANDLE parent = nullptr) const;
    bool SetAnimation(UINT anim, double state) const;
    double GetAnimation(UINT anim) const;

    // State
    void GetGlobalPos(VECTOR3 &pos) const; // [m] heliocentric
    void GetGlobalVel(VECTOR3 &vel) const; // [m/s]
    void GetRelativePos(OBJHANDLE hRef, VECTOR3 &pos) const;
    void GetRelativeVel(OBJHANDLE hRef, VECTOR3 &vel) const;
    OBJHANDLE GetGravityRef() const;         // reference body
    void GetAngularVel(VECTOR3 &avel) const; // [rad/s] vessel axes
    void SetAngularVel(const VECTOR3 &avel) const;
    void GetGlobalOrientation(VECTOR3 &arot) const; // [rad] Euler angles
    void SetGlobalOrientation(const VECTOR3 &arot) const;
    void GetRotationMatrix(MATRIX3 &R) const;                   // vessel -> global
    // Converts a point, so the vessel's position counts as well as its attitude. The result is the
    // line from the vessel's origin to that point in vessel axes; for a pure direction use
    // GlobalRot.
    void Global2Local(const VECTOR3 &glob, VECTOR3 &loc) const; // global point -> vessel frame
    void Local2Global(const VECTOR3 &loc, VECTOR3 &glob) const;
    void GlobalRot(const VECTOR3 &rloc, VECTOR3 &rglob) const; // direction, vessel -> global axes
    void Local2Rel(const VECTOR3 &loc, VECTOR3 &rel) const;    // vessel point -> relative to reference
    void GetStatus(VESSELSTATUS &status) const;

    // Scenario
    void ParseScenarioLineEx(char *line, void *status) const;

protected:
    OBJHANDLE hVessel;
    int flightmodel;
    short version;
};

// Adds the callbacks for setup, scenario state, frames, visuals and keys. An override replaces the
// base behaviour entirely, so a module that saves or loads its own lines must still call the base
// or do its part, or the host's own state is lost from the scenario.
class OAPIFUNC VESSEL2 : public VESSEL {
public:
    VESSEL2(OBJHANDLE hVessel, int fmodel = 1);
    ~VESSEL2() override;

    virtual void clbkSetClassCaps(FILEHANDLE cfg);
    virtual void clbkSaveState(FILEHANDLE scn);                 // writes the host's lines
    virtual void clbkLoadStateEx(FILEHANDLE scn, void *status); // every line to ParseScenarioLineEx
    virtual void clbkPostCreation();
    virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
    virtual void clbkPreStep(double simt, double simdt, double mjd);
    virtual void clbkPostStep(double simt, double simdt, double mjd);
    virtual void clbkVisualCreated(VISHANDLE vis, int refcount);
    virtual void clbkVisualDestroyed(VISHANDLE vis, int refcount);
    // The state is one byte per key code, held when bit 0x80 is set; KEYDOWN and the KEYMOD macros
    // test it.
    virtual int clbkConsumeDirectKey(char *kstate);
    virtual int clbkConsumeBufferedKey(DWORD key, bool down, char *kstate);
};

class OAPIFUNC VESSEL3 : public VESSEL2 {
public:
    VESSEL3(OBJHANDLE hVessel, int fmodel = 1);
    ~VESSEL3() override;

    // Base: draws nothing, returns false.
    virtual bool clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp);
};
