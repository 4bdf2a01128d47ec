/*
 * Lays out two hot key groups that share one builder. Clicks on the check boxes and radio buttons
 * write to the record at once, while the keys stay in their edits until Collect. KeysChanged
 * compares the edits with the values RememberKeys last took, so RememberKeys must run again once
 * new keys are in force.
 */
#include "HotKeyPage.h"

#include "HotKeyEdit.h"
#include "ParaCheckBox.h"
#include "ParaLabel.h"
#include "PersonalSettingsRecord.h"

#include <QButtonGroup>
#include <QRadioButton>

CHotKeyPage::CHotKeyPage(PersonalSettingsRecord& record, QWidget* parent)
    : CSettingsPage(record, QStringLiteral("热键设置"), parent)
{
    // The on and kind fields go in by reference because the click handlers write to them; the key
    // and modifiers are only starting values.
    m_message = MakeGroup(QStringLiteral("弹出消息"), QStringLiteral("CTRL+ALT+X"), ContentTop(), record.messageHotKeyOn,
                          record.messageHotKeyKind, record.messageHotKeyVirtualKey, record.messageHotKeyModifiers);
    m_screenshot = MakeGroup(QStringLiteral("截屏"), QStringLiteral("CTRL+ALT+A"), ContentTop() + 110,
                             record.screenshotHotKeyOn, record.screenshotHotKeyKind, record.screenshotHotKeyVirtualKey,
                             record.screenshotHotKeyModifiers);
    // Runs after both groups exist, since it reads their key edits.
    RememberKeys();
}

CHotKeyPage::Group CHotKeyPage::MakeGroup(const QString& title, const QString& defaultText, int top, std::uint32_t& on,
                                          std::uint32_t& kind, WORD virtualKey, WORD modifiers)
{
    Group group{new CParaCheckBox(title, this), new QRadioButton(QStringLiteral("默认热键"), this),
                new QRadioButton(QStringLiteral("自定义热键"), this), new CHotKeyEdit(this)};
    // The two choices of a group exclude each other, not those of the other group.
    auto* choices = new QButtonGroup(this);
    choices->addButton(group.defaultKey);
    choices->addButton(group.ownKey);
    group.on->setGeometry(20, top, 200, 20);
    group.defaultKey->setGeometry(40, top + 26, 100, 20);
    auto* label = new CParaLabel(this);
    label->setText(defaultText);
    label->setGeometry(150, top + 28, 120, 18);
    group.ownKey->setGeometry(40, top + 52, 100, 20);
    group.key->setGeometry(150, top + 52, 150, 22);
    // Kind 1 selects the default key; every other value shows the user's own key as chosen.
    group.on->setChecked(on != 0);
    (kind == 1 ? group.defaultKey : group.ownKey)->setChecked(true);
    group.key->SetHotKey(virtualKey, modifiers);
    EnableGroup(group, on != 0);
    // The group is copied, which copies just its widget pointers. The captured reference leads to
    // the record's field, so the record must outlive the page.
    connect(group.on, &CParaCheckBox::clicked, this, [this, group, &on] {
        on = on ? 0 : 1;
        EnableGroup(group, on != 0);
        Q_EMIT Modified();
    });
    connect(group.defaultKey, &QRadioButton::clicked, this, [this, &kind] {
        kind = 1;
        Q_EMIT Modified();
    });
    connect(group.ownKey, &QRadioButton::clicked, this, [this, &kind] {
        kind = 2;
        Q_EMIT Modified();
    });
    return group;
}

// The check box itself is left alone, so a group switched off can be switched on again.
void CHotKeyPage::EnableGroup(const Group& group, bool enabled)
{
    group.defaultKey->setEnabled(enabled);
    group.ownKey->setEnabled(enabled);
    group.key->setEnabled(enabled);
}

bool CHotKeyPage::KeysChanged() const
{
    // Value() packs modifiers and key into one number, so a change in either counts: Ctrl+Alt+A is
    // 0x0641.
    return m_message.key->Value() != m_shownMessageKey || m_screenshot.key->Value() != m_shownScreenshotKey;
}

void CHotKeyPage::RememberKeys()
{
    m_shownMessageKey = m_message.key->Value();
    m_shownScreenshotKey = m_screenshot.key->Value();
}

// Does not update the remembered keys, so KeysChanged gives the same answer before and after.
void CHotKeyPage::Collect()
{
    m_record.messageHotKeyVirtualKey = m_message.key->VirtualKey();
    m_record.messageHotKeyModifiers = m_message.key->Modifiers();
    m_record.screenshotHotKeyVirtualKey = m_screenshot.key->VirtualKey();
    m_record.screenshotHotKeyModifiers = m_screenshot.key->Modifiers();
}
