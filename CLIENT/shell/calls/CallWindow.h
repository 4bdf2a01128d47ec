#pragma once

#include "BackgroundDlg.h"
#include "DialogButtons.h"

#include <QPointer>

#include <cstdint>

class CMainDlg;
class QPushButton;

// What the call windows (the compose window and the two viewers) share: modeless and without a parent, each
// sits under its own key in the main window's list of message windows, leaves it when it closes, and
// deletes itself then. Escape closes it.
class CCallWindow : public CBackgroundDlg {
    Q_OBJECT

public:
    ~CCallWindow() override;

    void SetMainWnd(CMainDlg* main);
    void SetKey(std::uint32_t key) { m_nKey = key; }
    std::uint32_t Key() const { return m_nKey; }
    QPushButton* Button(int id) const { return m_buttons.Find(id); }

    void reject() override;

protected:
    CCallWindow();

    QPushButton* AddButton(int id, const QString& text) { return m_buttons.Add(this, id, text); }
    void closeEvent(QCloseEvent* event) override;

    QPointer<CMainDlg> m_pMainWnd;

private:
    void Forget();

    CDialogButtons m_buttons;
    std::uint32_t m_nKey = 0;
    bool m_bForgotten = false;
};
