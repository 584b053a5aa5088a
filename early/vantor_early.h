// The early design of the solar probe: the probe core in a bigger body, with twelve attitude
// thrusters, an HGA, a telescoping boom, an FPI arm, electric-field antennas and a periscope.
#pragma once

#include "early/early_state.h"
#include "probe/core/probe_core.h"

class vantor_early final : public vantor::probe::ProbeCore, protected vantor::early::EarlyState {
public:
    vantor_early(OBJHANDLE hVessel, int flightmodel);

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void *status) override;
    void clbkPreStep(double simt, double simdt, double mjd) override;

protected:
    int DeploymentKey(DWORD key) override;
    int PromptState(int slot) const override;

private:
    void DefineAnimations();
};
