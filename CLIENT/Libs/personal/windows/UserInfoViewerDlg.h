#pragma once

#include "ParaModelessDlg.h"
#include "UserRecord.h"
#include "WindowTable.h"

#include <cstdint>

// "查看用户信息": one window per user, registered in the viewer list while it is open. This build keeps the
// user's details and remark as the host hands them in and answers the remark result; its pages are not
// part of it.
class CUserInfoViewerDlg : public CParaModelessDlg, public IWindowReceiver {
    Q_OBJECT

public:
    CUserInfoViewerDlg(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark, HWND host,
                       int firstTab);
    ~CUserInfoViewerDlg() override;

    // Takes a fresh copy of the user's details.
    void SetUserBlock(const UserInfoBlock& block);
    void SetRegistered(bool registered) { m_registered = registered; }
    bool IsRegistered() const { return m_registered; }

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::uint32_t Uid() const { return m_uid; }
    const UserInfoBlock& UserBlock() const { return m_block; }
    const ContactRemarkRecord& Remark() const { return m_remark; }
    HWND Host() const { return m_host; }
    int FirstTab() const { return m_firstTab; }

protected:
    // A registered viewer leaves the viewer list.
    void OnDestroyWindow() override;

private:
    void OnRemarkResult(WPARAM result);

    CWindowRegistration m_registration;
    std::uint32_t m_uid;
    UserInfoBlock m_block;
    bool m_registered = false;
    HWND m_host;
    ContactRemarkRecord m_remark;
    int m_firstTab;
};
