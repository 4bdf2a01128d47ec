#pragma once

#include "SkinDialog.h"
#include "WindowReceiver.h"
#include "WindowTable.h"

#include <QString>

#include <cstdint>

class IClusterService;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct ClusterPacket;

// The notice of a member who left the group: "用户 <uid> 退出了群 <title>(<group code>)"; the title is GBK.
QString MemberQuitNoticeText(std::uint32_t uid, const char* groupName, std::uint32_t majorid, std::uint32_t minorid);

// One group notice in a small window of its own: a member left or joined, the user left, the group was
// dissolved, the user's application was answered, the user became vice-manager or stopped being one.
// An answered application asks for the group's details and names the group and its owner once they come.
// The window deletes itself when closed.
class CClusterSysMsgDlg final : public CSkinDialog, public IWindowReceiver {
public:
    CClusterSysMsgDlg(IClusterService& manager, QWidget* parent = nullptr);
    ~CClusterSysMsgDlg() override;

    // Kinds 1 to 8: member quit, user quit, member joined, destroyed, application accepted, refused,
    // appointed, deposed. Texts are GBK.
    void SetNotice(int kind, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid, const char* userName,
                   const char* groupName);
    // Fills the window and, for an answered application, sends the group query.
    void Initialize();

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HWND hwnd() const { return m_registration.hwnd(); }
    const char* QueryTid() const { return m_tid; }

    QPlainTextEdit* m_text;
    QLineEdit* m_uidEdit;
    QLineEdit* m_codeEdit;
    QPushButton* m_ok;
    QPushButton* m_close;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString NoticeText() const;
    void Fill();
    void OnQueryAnswer(const ClusterPacket& answer);
    // Lets go of the manager: the query that nobody waits for any more, and the window list entry.
    void Detach();

    IClusterService* m_manager;
    int m_kind = 0;
    std::uint32_t m_uid = 0;
    std::uint32_t m_majorid = 0;
    std::uint32_t m_minorid = 0;
    char m_userName[200] = {};
    char m_groupName[65] = {};
    char m_title[65] = {};
    char m_note[301] = {};
    char m_bulletin[301] = {};
    std::uint32_t m_ownerUid = 0;
    std::int32_t m_max = 0;
    std::int32_t m_security = 0;
    std::int32_t m_memberCount = 0;
    char m_tid[21] = {};
    bool m_answered = false;
    CWindowRegistration m_registration;
};
