#pragma once

#include <cstdint>
#include <string>

class IClusterService;
class QWidget;
struct ClusterMessageRecord;
struct ClusterRecord;
struct UserRecord;

// The windows and dialogs of the library. Each maker returns the new window, not shown yet, or null when
// it cannot be made; the opener then takes its failure path. A window that lists itself among the open
// ones removes itself again as it goes.

// Modes of the information sheet.
enum ClusterInfoSheetMode : int {
    CLUSTER_SHEET_HIDDEN = 0,
    CLUSTER_SHEET_OWNER = 1,
    CLUSTER_SHEET_MEMBER = 2,
    CLUSTER_SHEET_VIEW = 3,
};

QWidget* MakeClusterChatWindow(IClusterService& manager, ClusterRecord& group);
QWidget* MakeClusterInfoSheet(IClusterService& manager, ClusterRecord* group, int mode);
QWidget* MakeCreateClusterDialog(IClusterService& manager);
QWidget* MakeFindClusterWizard(IClusterService& manager);
QWidget* MakeClusterInviteDialog(IClusterService& manager);
// Points an invite dialog at another group and user.
void RetargetClusterInviteDialog(QWidget* dialog, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
QWidget* MakeApplyJoinDialog(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent);
QWidget* MakeClusterApplicationDialog(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                      std::uint32_t uid, int html, const char* text, QWidget* parent);
QWidget* MakeClusterInvitationDialog(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                     const char* inviterName, std::uint32_t uid, const char* text, QWidget* parent);
// Notice kinds: 1 a member quit, 2 the user quit, 3 a member joined, 4 the group was destroyed,
// 5 application accepted, 6 application refused, 7 the user became vice-manager, 8 no longer.
QWidget* MakeClusterNoticeDialog(IClusterService& manager, int kind, std::uint32_t uid, const char* userName,
                                 std::uint32_t majorid, std::uint32_t minorid, const char* groupName);

// What the reply steps ask of a group's open windows; a group without the window is left alone.
// The chat window's member list and the information sheet's member page redraw from the records.
void RefreshClusterMemberViews(ClusterRecord& group);
// The chat window and the information sheet redraw the group's data.
void RefreshClusterViews(ClusterRecord& group);
// The open chat window tells that the member left the group.
void ShowClusterMemberLeft(ClusterRecord& group, std::uint32_t uid);
// The open chat window shows a received message of the sender and flashes its caption once.
void ShowClusterChatMessage(ClusterRecord& group, const ClusterMessageRecord& message, const UserRecord* sender);
// The open chat window puts a fetched (or failed) picture of the message with that key in place; on the
// user-interface thread.
void TellChatWindowPictureFetched(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                  std::uint32_t sender, const std::string& tid, const std::string& timenow, int index);
// The open create dialog hears the outcome: the new group, or the error number of a refusal.
void TellCreateDialog(QWidget* dialog, const ClusterRecord* group, int error);
// The group's information sheet hears that the server took its modification.
void TellInfoSheetModified(ClusterRecord& group);
