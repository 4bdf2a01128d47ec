/*
 * Sets the four window colours by parsing RGB texts; each starts at 0, so a parse that writes
 * nothing gives black.
 */
#include "ClusterRuntimeState.h"

#include "InterfaceColors.h"

namespace {

COLORREF ColourFromText(const char* text)
{
    COLORREF colour = 0;
    ParseColorRef(text, colour);
    return colour;
}

} // namespace

ClusterRuntimeState::ClusterRuntimeState()
    : frameColour(ColourFromText("RGB(57,142,206)")), bandColour(ColourFromText("RGB(181,199,239)")),
      backgroundColour(ColourFromText("RGB(222,231,255)")), boxColour(ColourFromText("RGB(239,243,255)"))
{
}
