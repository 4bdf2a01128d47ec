/*
 * Converts between Qt fonts and the chat's own font style, and loads and stores the user's input
 * font. Sizes in a style and in the settings are twips, 20 to a point, while Qt gets points, so
 * the functions here multiply or divide by 20 at that border.
 */
#include "ChatStyleFormat.h"

#include "GbkText.h"
#include "Prompter.h"
#include "UserSettings.h"

#include <QColor>

namespace {

// 200 twips / 20 = 10 points.
constexpr long kDefaultTwips = 200;

} // namespace

ChatFontStyle ChatStyleOfFont(const QFont& font, COLORREF colour)
{
    ChatFontStyle style{};
    GbkSafeCopy(style.face, sizeof style.face, QStringToGbk(font.family()));
    // Qt reports -1 points for a font sized in pixels, which then gets the default. Adding 0.5
    // rounds to the nearest twip: 10.5 points become 210.5 and are cut to 210.
    style.size = font.pointSizeF() > 0 ? static_cast<std::int32_t>(font.pointSizeF() * 20 + 0.5) : kDefaultTwips;
    style.colour = colour;
    style.bold = font.bold() ? 1 : 0;
    style.italic = font.italic() ? 1 : 0;
    style.underline = font.underline() ? 1 : 0;
    return style;
}

QTextCharFormat ChatStyleFormat(const ChatFontStyle& style, QTextCharFormat base, const QTextCharFormat& ownFormat)
{
    QFont font = base.font();
    // Without a size the style's face and colour are ignored as well, but its bold, italic and
    // underline flags below still apply.
    if (style.size == 0) {
        font.setFamily(ownFormat.font().family());
        font.setPointSizeF(ownFormat.font().pointSizeF());
        base.setForeground(ownFormat.foreground());
    } else {
        if (style.face[0])
            font.setFamily(GbkToQString(style.face));
        font.setPointSizeF(style.size / 20.0);
        base.setForeground(QColor(GetRValue(style.colour), GetGValue(style.colour), GetBValue(style.colour)));
    }
    font.setBold(style.bold == 1);
    font.setItalic(style.italic == 1);
    font.setUnderline(style.underline == 1);
    font.setStrikeOut(false);
    base.setFont(font);
    return base;
}

QFont LoadChatInputFont(COLORREF* colour)
{
    QFont font(QStringLiteral("宋体"));
    font.setStyleHint(QFont::SansSerif);
    long size = kDefaultTwips;
    long stored = 0;
    long bold = 0;
    long italic = 0;
    long underline = 0;
    char face[ChatFontStyle::kFaceSize] = {};
    if (LoadFontSettings(face, sizeof face, &size, &stored, &bold, &italic, &underline) && face[0])
        font.setFamily(GbkToQString(face));
    // A stored size of zero or less falls back to the default; a stored 240 gives 12 points.
    font.setPointSizeF((size > 0 ? size : kDefaultTwips) / 20.0);
    font.setBold(bold != 0);
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    if (colour)
        *colour = static_cast<COLORREF>(stored);
    return font;
}

bool ChooseChatInputFont(QWidget* parent, const QTextCharFormat& current, QFont* font, COLORREF* colour)
{
    PromptFont chosen{current.font(), current.foreground().color()};
    if (!Prompter().ChooseFont(parent, chosen))
        return false;
    *font = chosen.font;
    *colour = RGB(chosen.color.red(), chosen.color.green(), chosen.color.blue());
    // Going through the chat style turns the size into twips, the unit LoadChatInputFont expects
    // when it reads the settings back.
    const ChatFontStyle s = ChatStyleOfFont(chosen.font, *colour);
    SaveFontSettings(s.face, s.size, static_cast<long>(s.colour), s.bold, s.italic, s.underline);
    return true;
}
