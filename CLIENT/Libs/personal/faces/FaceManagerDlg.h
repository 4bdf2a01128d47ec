#pragma once

#include "ParaModelessDlg.h"

#include <cstdint>

class CFaceListPage;
class CParaListBox;
class QPushButton;

// "自定义表情管理": the one manager window of the process, modeless and on top, with the page list on the
// left and the custom emoticon page beside it. OK saves the page's rows and closes; cancel or the close
// box close without saving.
class CFaceManagerDlg : public CParaModelessDlg {
    Q_OBJECT

public:
    explicit CFaceManagerDlg(std::uint32_t uid);
    ~CFaceManagerDlg() override;

    void EnableOK();

    std::uint32_t Uid() const { return m_uid; }
    CFaceListPage* Page() const { return m_page; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    CParaListBox* PageList() const { return m_pageList; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void OnDestroyWindow() override;

private:
    void Layout();
    void OnOK();

    std::uint32_t m_uid;
    QPushButton* m_cancelButton;
    QPushButton* m_okButton;
    CParaListBox* m_pageList;
    CFaceListPage* m_page;
    bool m_laidOut = false;
};

// Opens the manager window for the user, or brings the open one to the front.
void OpenFaceManager(std::uint32_t uid);
