#pragma once

#include "VorparaApi.h"

#include <cstdint>
#include <string>

class QWidget;

// What the emoticon picker answered: kPickFaceBuiltin with the emoticon's number, kPickFaceCustom with
// the picture's path (GBK), else kPickFaceNothing.
struct FacePickAnswer {
    int kind = kPickFaceNothing;
    std::int32_t index = -1;
    std::string file;
};

// Runs the emoticon picker beside button (at the cursor without one) for the user uid. pick is the
// window's own hold on the picker: one set beforehand is used as it is, else the personal settings
// library's is bound into it. Without a picker the button goes off, the miss is logged and the answer
// is nothing.
FacePickAnswer PickFaceBeside(PFN_PickFace& pick, QWidget* button, HWND parent, std::uint32_t uid);
