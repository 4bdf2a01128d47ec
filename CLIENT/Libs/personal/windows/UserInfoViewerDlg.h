#pragma once

#include "ParaModelessDlg.h"
#include "UserRecord.h"
#include "WindowTable.h"

#include <cstdint>

class CContactRemarkPage;
class CParaListBox;
class CParaTabCtrl;
class CUserBasicInfoPage;
class QPushButton;

// "查看用户信息": one window per user, registered in the viewer list while it is open. Its first tab shows
// the user's profile web page, its second the remark the signed-in user keeps about the contact. The host
// does the network work: "更新" asks it for fresh details, "修改" hands it the remark and waits 15 seconds
// for the answer.
class CUserInfoViewerDlg : public CParaModelessDlg, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr UINT_PTR kFocusTimer = 1;
    static constexpr UINT_PTR kRemarkTimer = 2;
    static constexpr UINT kRemarkWaitMs = 15000;

    CUserInfoViewerDlg(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark, HWND host,
                       int firstTab);
    ~CUserInfoViewerDlg() override;

    // Takes a fresh copy of the user's details.
    void SetUserBlock(const UserInfoBlock& block);
    void SetRegistered(bool registered) { m_registered = registered; }
    bool IsRegistered() const { return m_registered; }

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    std::uint32_t Uid() const { return m_uid; }
    const UserInfoBlock& UserBlock() const { return m_block; }
    const ContactRemarkRecord& Remark() const { return m_remark; }
    HWND Host() const { return m_host; }
    int FirstTab() const { return m_firstTab; }
    bool RemarkPending() const { return m_remarkPending; }

    CParaTabCtrl* Tabs() const { return m_tabs; }
    QPushButton* ModifyButton() const { return m_btnModify; }
    QPushButton* UpdateButton() const { return m_btnUpdate; }
    CUserBasicInfoPage* InfoPage() const { return m_infoPage; }
    CContactRemarkPage* RemarkPage() const { return m_remarkPage; }

protected:
    // A registered viewer leaves the viewer list.
    void OnDestroyWindow() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPages(int tab);
    void LayOut();
    void OnUpdate();
    void OnModify();
    void OnRemarkResult(WPARAM result);

    CWindowRegistration m_registration;
    std::uint32_t m_uid;
    UserInfoBlock m_block;
    bool m_registered = false;
    HWND m_host;
    ContactRemarkRecord m_remark;
    int m_firstTab;
    int m_tabLimit;
    CParaTabCtrl* m_tabs;
    QPushButton* m_btnModify;
    QPushButton* m_btnUpdate;
    QPushButton* m_btnClose;
    CParaListBox* m_list;
    CUserBasicInfoPage* m_infoPage;
    CContactRemarkPage* m_remarkPage = nullptr;
    bool m_laidOut = false;
    bool m_remarkPending = false;
};
