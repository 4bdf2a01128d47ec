/*
 * Gives a fixed set of integer fields in g_ClientSettings their values from an ini file in the
 * program's folder. One table drives it all: each row ties a key to a field, a built-in value and
 * an allowed range, and the loader walks the rows. Text from the file must pass a strict number
 * parse and then the range check; failing either, the row's built-in value is used, so a bad entry
 * affects only its own switch.
 */
#include "DeploymentSwitches.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "PrivateProfile.h"

#include <QLoggingCategory>

#include <charconv>
#include <cstring>
#include <string>

Q_LOGGING_CATEGORY(lcSwitches, "vorlan.settings.switches")

namespace {

constexpr char kDeploymentSwitchSection[] = "ClientSettings";

// The pointer to member lets one loop assign any switch; a new switch needs only a field and a
// row. The range includes both ends.
struct SwitchRow {
    const char* key;
    int ClientSettings::*field;
    int builtIn;
    int lowest;
    int highest;
};

// The built-in values here win over the initialisers in ClientSettings, because loading assigns
// every row: bFixedServerHost is 0 at construction and 1 after a load that finds no setting.
constexpr SwitchRow kSwitches[] = {
    {"bMenuExtras", &ClientSettings::bMenuExtras, 0, 0, 1},
    {"bWebLinksOn", &ClientSettings::bWebLinksOn, 0, 0, 1},
    {"bMenuOptionA", &ClientSettings::bMenuOptionA, 1, 0, 1},
    {"bMenuOptionB", &ClientSettings::bMenuOptionB, 0, 0, 1},
    {"bMenuOptionC", &ClientSettings::bMenuOptionC, 1, 0, 1},
    {"bCardOptionA", &ClientSettings::bCardOptionA, 1, 0, 1},
    {"bCardOptionB", &ClientSettings::bCardOptionB, 1, 0, 1},
    {"bChatOptionA", &ClientSettings::bChatOptionA, 1, 0, 1},
    {"bChatOptionB", &ClientSettings::bChatOptionB, 1, 0, 1},
    {"bPanelOptionA", &ClientSettings::bPanelOptionA, 1, 0, 1},
    {"bWebOption", &ClientSettings::bWebOption, 1, 0, 1},
    {"bWebLinkOption", &ClientSettings::bWebLinkOption, 1, 0, 1},
    {"nConferenceOption", &ClientSettings::nConferenceOption, 0, 0, 1},
    {"bExtraWindow", &ClientSettings::bExtraWindow, 0, 0, 1},
    {"bNoticePopupOff", &ClientSettings::bNoticePopupOff, 0, 0, 1},
    {"nShopLinkMode", &ClientSettings::nShopLinkMode, 2, 0, 2},
    {"bFixedServerHost", &ClientSettings::bFixedServerHost, 1, 0, 1},
    {"bChargeOn", &ClientSettings::bChargeOn, 0, 0, 1},
};

// The whole text as a decimal number (an optional sign, then digits only).
bool ParseWhole(const char* text, int& value)
{
    const char* end = text + std::strlen(text);
    // from_chars accepts a minus but no plus, so a leading plus is skipped by hand. "+1" gives 1;
    // "1x" fails because parsing stops before the end, a lone "+" because nothing is left, and a
    // number too big for int through the error code.
    const char* first = *text == '+' ? text + 1 : text;
    const auto [stop, error] = std::from_chars(first, end, value);
    return first != end && error == std::errc() && stop == end;
}

int ReadSwitch(const SwitchRow& row, const std::string& file)
{
    char text[32] = {};
    // The empty default makes a missing key and a key without a value look alike.
    GetPrivateProfileString(kDeploymentSwitchSection, row.key, "", text, sizeof text, file.c_str());
    if (!text[0]) {
        qCInfo(lcSwitches) << "switch" << row.key << "not set, built-in value" << row.builtIn;
        return row.builtIn;
    }
    int value = 0;
    if (!ParseWhole(text, value)) {
        qCWarning(lcSwitches) << "switch" << row.key << "is no number:" << text << "- built-in value" << row.builtIn;
        return row.builtIn;
    }
    // A value outside the range is replaced, not clamped: -1 for nShopLinkMode gives its built-in
    // 2, not the lowest value 0.
    if (value < row.lowest || value > row.highest) {
        qCWarning(lcSwitches) << "switch" << row.key << "out of range" << row.lowest << "to" << row.highest << ":"
                              << value << "- built-in value" << row.builtIn;
        return row.builtIn;
    }
    return value;
}

bool HasSection(const std::string& file)
{
    // A null key asks for the names of the section's keys. Only whether there are some matters, so
    // a cut-off list in this tiny buffer is enough; a section without keys counts as absent.
    char keys[8] = {};
    return GetPrivateProfileString(kDeploymentSwitchSection, nullptr, "", keys, sizeof keys, file.c_str()) > 0;
}

} // namespace

void LoadDeploymentSwitches()
{
    const std::string file = GetAppPath("VorlanConfig.ini");
    // Checked first so that a file without the section logs one line instead of one per switch.
    if (!HasSection(file)) {
        qCInfo(lcSwitches) << "no section" << kDeploymentSwitchSection << "in" << file.c_str()
                           << "- every switch keeps its built-in value";
        for (const SwitchRow& row : kSwitches)
            g_ClientSettings.*row.field = row.builtIn;
        return;
    }
    for (const SwitchRow& row : kSwitches)
        g_ClientSettings.*row.field = ReadSwitch(row, file);
}
