#pragma once

#include "SettingsPage.h"

#include "WinTypes.h"

class CHotKeyEdit;
class CParaCheckBox;
class QRadioButton;

// "热键设置": the message and screenshot hot keys, each on or off, the default key or the user's own.
class CHotKeyPage : public CSettingsPage {
    Q_OBJECT

public:
    struct Group {
        CParaCheckBox* on;
        QRadioButton* defaultKey;
        QRadioButton* ownKey;
        CHotKeyEdit* key;
    };

    CHotKeyPage(PersonalSettingsRecord& record, QWidget* parent);
    void Collect() override;
    // True when a key differs from the one shown when the page opened or was last applied.
    bool KeysChanged() const;
    // The record's keys become the values compared with.
    void RememberKeys();

    const Group& MessageGroup() const { return m_message; }
    const Group& ScreenshotGroup() const { return m_screenshot; }

private:
    Group MakeGroup(const QString& title, const QString& defaultText, int top, std::uint32_t& on, std::uint32_t& kind,
                    WORD virtualKey, WORD modifiers);
    static void EnableGroup(const Group& group, bool enabled);

    Group m_message;
    Group m_screenshot;
    WORD m_shownMessageKey = 0;
    WORD m_shownScreenshotKey = 0;
};
