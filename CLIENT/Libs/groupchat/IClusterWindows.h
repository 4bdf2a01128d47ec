#pragma once

#include "ClusterWindowList.h"

#include <cstdint>
#include <string>

class QWidget;
struct ClusterMessageRecord;
struct ClusterRecord;
struct UserRecord;

// The library's window side as the manager and the exports reach it: the windows and dialogs it opens and
// keeps, and what the server's answers ask of those open. The manager holds it without knowing a dialog.
// Every call is on the user-interface thread.
class IClusterWindows {
public:
    IClusterWindows(const IClusterWindows&) = delete;
    IClusterWindows& operator=(const IClusterWindows&) = delete;
    virtual ~IClusterWindows() = default;

    // Openers of the exports; a window of a kind that is open comes to the front instead.
    virtual void ShowCreateDlg() = 0;
    virtual void ShowFindDlg() = 0;
    // -1 for a group the user is not in.
    virtual int ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) = 0;
    // 1 when the group's chat window is open.
    virtual int OpenChatWindow(std::uint32_t majorid, std::uint32_t minorid) = 0;
    virtual void ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid) = 0;
    virtual void CreateInfoSheet() = 0;
    virtual void ShowApplyDlg(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent) = 0;
    virtual void ShowApplicationDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, int html,
                                    const char* text, QWidget* parent) = 0;
    virtual void ShowInvitationDlg(std::uint32_t majorid, std::uint32_t minorid, const char* inviterName,
                                   std::uint32_t uid, const char* text, QWidget* parent) = 0;
    virtual void ShowApplyResultNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                       std::uint32_t minorid, const char* groupName, int accepted) = 0;
    virtual void ShowAppointedNotice(std::uint32_t majorid, std::uint32_t minorid) = 0;
    virtual void ShowDeposedNotice(std::uint32_t majorid, std::uint32_t minorid) = 0;
    virtual void ShowMemberJoinedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                        std::uint32_t minorid, const char* groupName) = 0;
    virtual void ShowMemberQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                      std::uint32_t minorid, const char* groupName) = 0;
    virtual void ShowDestroyedNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                     std::uint32_t minorid, const char* groupName) = 0;
    virtual void ShowSelfQuitNotice(std::uint32_t uid, const char* userName, std::uint32_t majorid,
                                    std::uint32_t minorid, const char* groupName) = 0;

    // What the answers ask of a group's open windows; a group without the window is left alone.
    // The chat window's member list and the information sheet's member page redraw from the records.
    virtual void RefreshMemberViews(ClusterRecord& group) = 0;
    // The chat window and the information sheet redraw the group's data.
    virtual void RefreshViews(ClusterRecord& group) = 0;
    // The open chat window tells that a member left the group, by his own hand or removed.
    virtual void TellMemberLeft(ClusterRecord& group, std::uint32_t uid) = 0;
    // The open chat window shows a received message of the sender and flashes its caption once.
    virtual void ShowChatMessage(ClusterRecord& group, const ClusterMessageRecord& message,
                                 const UserRecord* sender) = 0;
    // The open chat window puts a fetched (or failed) picture of the message with that key in place.
    virtual void TellPictureFetched(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t sender,
                                    const std::string& tid, const std::string& timenow, int index) = 0;
    // The open create dialog hears the outcome: the new group, or the error number of a refusal. False
    // when no create dialog is open.
    virtual bool TellCreateDialog(const ClusterRecord* group, int error) = 0;
    // The group's information sheet hears that the server took its modification.
    virtual void TellInfoSheetModified(ClusterRecord& group) = 0;

    // The dialogs that close with the manager, each removing its own entry as it goes.
    virtual ClusterWindowList* OpenWindows() = 0;
    // Closes every window the side keeps; the manager calls it before it goes.
    virtual void CloseAll() = 0;

protected:
    IClusterWindows() = default;
};
