// The HUD drawing surface handed to VESSEL3::clbkDrawHUD.
#pragma once

#include "OrbiterAPI.h"

namespace oapi {

// A text-drawing surface. Colours are words with red in bits 0-7, green in 8-15 and
// blue in 16-23. The host's backends (a call recorder and a raster image) derive from
// this; the base draws nothing.
class OAPIFUNC Sketchpad {
public:
    enum TAlign_horizontal { LEFT = 0, CENTER = 1, RIGHT = 2 };
    enum TAlign_vertical { TOP = 0, BASELINE = 1, BOTTOM = 2 };

    virtual ~Sketchpad();
    virtual DWORD SetTextColor(DWORD col); // returns the previous colour
    virtual void SetTextAlign(TAlign_horizontal tah = LEFT, TAlign_vertical tav = TOP);
    virtual DWORD GetTextWidth(const char *str, int len = 0); // [px] advance; len 0: whole string
    virtual bool Text(int x, int y, const char *str, int len);
};

} // namespace oapi
