#pragma once

#include "BackgroundDlg.h"

#include <QPointer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CMainDlg;
class QGridLayout;
class QLabel;
class QPushButton;

// What the two call viewers share: the three labels (the other party, the time, the subject), their
// buttons, and their place in the main window's list of message windows, which they leave when they
// close. Modeless; each deletes itself when closed.
class CCallViewerDlg : public CBackgroundDlg {
    Q_OBJECT

public:
    enum : int { IDC_PARTY = 1187, IDC_TIME = 1188, IDC_SUBJECT = 1189 };

    ~CCallViewerDlg() override;

    void SetMainWnd(CMainDlg* main);
    void SetKey(std::uint32_t key) { m_nKey = key; }
    std::uint32_t Key() const { return m_nKey; }
    const std::string& Record() const { return m_strRecord; }

    QLabel& Label(int id) const;
    QPushButton* Button(int id) const;

    void reject() override;

protected:
    CCallViewerDlg(const QString& title, const QString& partyCaption);

    QPushButton* AddButton(int id, const QString& text);
    void ShowHeader(const QString& party, const std::string& timenow, const std::string& subject);
    void ClearHeader();
    void closeEvent(QCloseEvent* event) override;

    QGridLayout* m_grid;
    QPointer<CMainDlg> m_pMainWnd;
    std::string m_strRecord;

private:
    void Forget();

    QLabel* m_labels[3];
    std::vector<std::pair<int, QPushButton*>> m_buttons;
    std::uint32_t m_nKey = 0;
    bool m_bForgotten = false;
};
