/*
 * Maps a presence keyword to a name suffix and to an icon number, and draws the icon for such a
 * number. The numbers PresenceIconId returns are the keys of kIconColours, so a new one needs an
 * entry there or PresenceIcon gives an empty picture.
 */
#include "ChatPresence.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct Suffix {
    const char* keyword;
    const char* text;
};

constexpr std::array kSuffixes = {
    Suffix{"online", "(在线)"}, Suffix{"idle", "(空闲)"},    Suffix{"phone", "(电话中)"},
    Suffix{"busy", "(忙碌)"},   Suffix{"away", "(离开)"},    Suffix{"rest", "(休息中)"},
    Suffix{"sleep", "(睡觉中)"},
};

bool Is(const char* keyword, const char* word)
{
    return std::strcmp(keyword, word) == 0;
}

// Online green, offline grey, any other state amber; the female icons carry a rose ring.
constexpr std::array<std::pair<int, std::array<int, 3>>, 6> kIconColours = {{
    {298, {40, 170, 60}},
    {341, {150, 150, 150}},
    {325, {235, 160, 30}},
    {327, {40, 170, 60}},
    {342, {150, 150, 150}},
    {328, {235, 160, 30}},
}};

} // namespace

QString PresenceSuffix(const char* keyword)
{
    // strcmp must not get a null pointer, so null counts as the empty word, which ends as offline.
    const char* word = keyword ? keyword : "";
    for (const Suffix& s : kSuffixes) {
        if (Is(word, s.keyword))
            return QString::fromUtf8(s.text);
    }
    return QStringLiteral("(离线)");
}

int PresenceIconId(int gender, const char* keyword, bool broadcast)
{
    if (broadcast)
        return kPresenceIconBroadcast;
    const char* word = keyword ? keyword : "";
    const bool male = gender == 0;
    if (Is(word, "online"))
        return male ? 298 : 327;
    if (Is(word, "logout") || Is(word, "hide") || !*word)
        return male ? 341 : 342;
    // Any other word lands here, listed in kSuffixes or not: "busy" gives 325 for gender 0 and 328
    // for the rest.
    return male ? 325 : 328;
}

QPixmap PresenceIcon(int id)
{
    const auto it = std::find_if(kIconColours.begin(), kIconColours.end(), [id](const auto& e) { return e.first == id; });
    if (it == kIconColours.end())
        return {};
    const auto& [r, g, b] = it->second;
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour table does not tell the gender, so a female number added there belongs here too,
    // or its ring turns blue.
    const bool female = id == 327 || id == 342 || id == 328;
    p.setPen(QPen(female ? QColor(220, 90, 140) : QColor(60, 90, 140), 1.5));
    p.setBrush(QColor(r, g, b));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return icon;
}
