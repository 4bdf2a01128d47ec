#pragma once

#include "IClusterWindows.h"

#include <QPointer>

class ClusterManager;
class IClusterService;

// The library's window side: opens the group windows and dialogs over the service the manager gives its
// windows, keeps the ones that are single of their kind and the open notices, and passes the answers'
// news on to the open windows. It reaches the manager through that service only.
class ClusterWindows final : public IClusterWindows {
public:
    explicit ClusterWindows(IClusterService& service) : m_service(service) {}

    void ShowCreateDlg() override;
    void ShowFindDlg() override;
    int ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) override;
    int OpenChatWindow(std::uint32_t majorid, std::uint32_t minorid) override;
    void ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid) override;
    void CreateInfoSheet() override;
    void ShowApplyDlg(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent) override;
    void ShowApplicationDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, int html, const char* text,
                            QWidget* parent) override;
    void ShowInvitationDlg(std::uint32_t majorid, std::uint32_t minorid, const char* inviterName, std::uint32_t uid,
                           const char* text, QWidget* parent) override;
    void ShowApplyResultNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,
                               const char* groupName, int accepted) override;
    void ShowAppointedNotice(std::uint32_t majorid, std::uint32_t minorid) override;
    void ShowDeposedNotice(std::uint32_t majorid, std::uint32_t minorid) override;
    void ShowMemberJoinedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,
                                const char* groupName) override;
    void ShowMemberQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,
                              const char* groupName) override;
    void ShowDestroyedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,
                             const char* groupName) override;
    void ShowSelfQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,
                            const char* groupName) override;

    void RefreshMemberViews(ClusterRecord& group) override;
    void RefreshViews(ClusterRecord& group) override;
    void TellMemberLeft(ClusterRecord& group, std::uint32_t uid) override;
    void ShowChatMessage(ClusterRecord& group, const ClusterMessageRecord& message, const UserRecord* sender) override;
    void TellPictureFetched(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t sender, const std::string& tid,
                            const std::string& timenow, int index) override;
    bool TellCreateDialog(const ClusterRecord* group, int error) override;
    void TellInfoSheetModified(ClusterRecord& group) override;

    ClusterWindowList* OpenWindows() override;
    void CloseAll() override;

    QPointer<QWidget> m_createDlg;
    QPointer<QWidget> m_findDlg;
    QPointer<QWidget> m_inviteDlg;
    QPointer<QWidget> m_hiddenInfoSheet;
    ClusterWindowList m_windows;

private:
    void ShowNotice(int kind, std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,
                    const char* groupName);
    void ShowSelfNotice(int kind, std::uint32_t majorid, std::uint32_t minorid);

    IClusterService& m_service;
};

// Gives the manager a window side of its own and returns it; what the exports do as they construct it.
ClusterWindows& AttachClusterWindows(ClusterManager& manager);
