#pragma once

#include "WinTypes.h"

#include <QString>

#include <functional>
#include <optional>

// What the dial pad does with the text the user dialled.
enum class DialVerdict {
    OpenCall,    // a known user: open the call window for uid
    QueryServer, // an unknown number: ask the server about uid
    Refused,     // nothing is called; status tells why
};

struct DialDecision {
    DialVerdict verdict = DialVerdict::Refused;
    DWORD uid = 0;
    // The digits that were dialled (for the recent numbers), empty for a nick name.
    QString digits;
    QString status;
};

struct DialContext {
    DWORD ownUid = 0;
    // The uid of a contact or unknown user with that nick name.
    std::function<std::optional<DWORD>(const QString& nick)> findNick;
    // Whether the uid belongs to a listed user.
    std::function<bool(DWORD uid)> isListed;
};

// A nick name first, then a number: the digits before the first '*' or '#'. Five to nine digits are
// called as they are; shorter or longer numbers only when their first nine digits lie in the range of
// user numbers. A number with anything but digits is no number.
DialDecision DecideDial(const QString& text, const DialContext& context);

QString DialEmptyNumberText();
QString DialUserOfflineText();
