/*
 * Takes the look of the scroll buttons from the visual style's spin buttons. SetThemeFactory
 * stores where the style comes from and calls ReadTheme, which reads a face for each direction and
 * one set of four glyph colours. Everything is collected in locals first and moved to the members
 * only when all of it was found. A partly usable style therefore never yields a mix of themed and
 * classic parts.
 */
#include "CustomTabCtrl.h"

#include "SystemColors.h"

namespace {

// Parts and properties of the visual style's spin buttons.
constexpr int SPNP_UPHORZ = 3;   // right-pointing
constexpr int SPNP_DOWNHORZ = 4; // left-pointing
constexpr int TMT_IMAGECOUNT = 2401;
constexpr int TMT_IMAGEFILE = 3001;
constexpr int TMT_GLYPHIMAGEFILE = 3008;
constexpr int TMT_SIZINGMARGINS = 3601;
constexpr int TMT_GLYPHTEXTCOLOR = 3819;
constexpr int TMT_GLYPHTRANSPARENTCOLOR = 3820;
constexpr int TMT_BGTYPE = 4001;
constexpr int TMT_IMAGELAYOUT = 4011;
constexpr int TMT_GLYPHTYPE = 4012;
constexpr int kBgImageFile = 0;
constexpr int kGlyphImage = 1;
constexpr int kGlyphFont = 2;

// A face the buttons can use: an image background of four frames.
bool ReadSpinFace(const ThemeApi& theme, int part, ThemedFace& face)
{
    int value = 0;
    if (!theme.GetEnumValue(part, 0, TMT_BGTYPE, value) || value != kBgImageFile)
        return false;
    // Four frames are required because the drawing code divides the picture by four.
    if (!theme.GetInt(part, 0, TMT_IMAGECOUNT, value) || value != 4)
        return false;
    QString file;
    if (!theme.GetFilename(part, 0, TMT_IMAGEFILE, file))
        return false;
    face.image = theme.LoadThemeBitmap(file);
    if (face.image.isNull())
        return false;
    if (!theme.GetEnumValue(part, 0, TMT_IMAGELAYOUT, value))
        return false;
    face.horizontal = value != 0;
    return theme.GetMargins(part, 0, TMT_SIZINGMARGINS, face.margins) != FALSE;
}

// Yields one colour per button state, or nothing if the glyph is neither font nor image or a
// needed property is missing.
std::optional<std::array<COLORREF, 4>> ReadGlyphColours(const ThemeApi& theme, bool horizontal)
{
    int glyphType = 0;
    if (!theme.GetEnumValue(SPNP_DOWNHORZ, 0, TMT_GLYPHTYPE, glyphType))
        return std::nullopt;
    if (glyphType == kGlyphFont) {
        std::array<COLORREF, 4> colours{};
        // The loop fills entries 0 to 2 from states 1 to 3; the fourth, disabled, takes the
        // system's button text colour instead of one from the style.
        colours[3] = GetSysColor(COLOR_BTNTEXT);
        for (int state = 1; state <= 3; ++state) {
            if (!theme.GetColor(SPNP_UPHORZ, state, TMT_GLYPHTEXTCOLOR, colours[static_cast<std::size_t>(state - 1)]))
                return std::nullopt;
        }
        return colours;
    }
    if (glyphType != kGlyphImage)
        return std::nullopt;
    // Magenta is the starting value. The result of the next call is not tested, so a style without
    // this property is not refused for it.
    COLORREF transparent = RGB(255, 0, 255);
    theme.GetColor(SPNP_DOWNHORZ, 0, TMT_GLYPHTRANSPARENTCOLOR, transparent);
    QString file;
    if (!theme.GetFilename(SPNP_DOWNHORZ, 0, TMT_GLYPHIMAGEFILE, file))
        return std::nullopt;
    // The glyph picture is read with the frame layout of the left button's background.
    return GlyphColoursFromImage(theme.LoadThemeBitmap(file), transparent, horizontal);
}

} // namespace

void CCustomTabCtrl::SetThemeFactory(ThemeFactory factory)
{
    m_themeFactory = std::move(factory);
    ReadTheme();
    update();
}

void CCustomTabCtrl::ReadTheme()
{
    // Cleared first, so each early return below leaves faces with null images.
    m_themeLeft = ThemedFace();
    m_themeRight = ThemedFace();
    // Without a factory the plain ThemeApi is used; a factory may also return null, which ends the
    // reading.
    std::unique_ptr<ThemeApi> theme = m_themeFactory ? m_themeFactory() : std::make_unique<ThemeApi>();
    if (!theme || !theme->Open(GetSafeHwnd(), QStringLiteral("SPIN")))
        return;
    // Any part of the style that does not fit leaves the classic look.
    ThemedFace left;
    ThemedFace right;
    if (!ReadSpinFace(*theme, SPNP_DOWNHORZ, left) || !ReadSpinFace(*theme, SPNP_UPHORZ, right))
        return;
    const auto colours = ReadGlyphColours(*theme, left.horizontal);
    if (!colours)
        return;
    for (std::size_t i = 0; i < colours->size(); ++i)
        m_clrGlyph[i] = ColorRefToQColor((*colours)[i]);
    m_themeLeft = std::move(left);
    m_themeRight = std::move(right);
}
