#pragma once

#include "BackgroundDlg.h"
#include "DialogButtons.h"

#include <QPointer>

#include <cstdint>

class CCallController;
class QObject;
class QPushButton;
struct UserRecord;

// What the call windows (the compose window and the two viewers) share: modeless and without a parent, each
// sits under its own key in the main window's list of message windows, leaves it when it closes, and
// deletes itself then. Escape closes it. The call controller opens the windows of its commands; it is there
// while its holder (the main window) is.
class CCallWindow : public CBackgroundDlg {
    Q_OBJECT

public:
    ~CCallWindow() override;

    void SetCalls(CCallController* calls, QObject* holder);
    void SetKey(std::uint32_t key) { m_nKey = key; }
    std::uint32_t Key() const { return m_nKey; }
    QPushButton* Button(int id) const { return m_buttons.Find(id); }

    void reject() override;

protected:
    CCallWindow();

    QPushButton* AddButton(int id, const QString& text) { return m_buttons.Add(this, id, text); }
    void closeEvent(QCloseEvent* event) override;

    // Null once the holder is gone.
    CCallController* Calls() const { return m_holder ? m_calls : nullptr; }
    // The contact, null when the user is none or the holder is gone.
    const UserRecord* FindContact(std::uint32_t uid) const;

private:
    void Forget();

    CCallController* m_calls = nullptr;
    QPointer<QObject> m_holder;
    CDialogButtons m_buttons;
    std::uint32_t m_nKey = 0;
    bool m_bForgotten = false;
};
