#pragma once

#include "DirectTransferSession.h"
#include "GroupFileTransfer.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DirectTransferRecord;
struct GroupFileRecord;
class CGroupFileSendDlg;
class CGroupFileRecvDlg;
class QWidget;

// Send targets.
enum GroupFileKind { GROUP_FILE_ALL_CONTACTS = 1, GROUP_FILE_CONTACT_GROUP = 2, GROUP_FILE_GROUP = 3 };

// One user the send window may offer as a recipient (GBK texts); the main window picks the online ones.
struct GroupFileCandidate {
    std::uint32_t uid = 0;
    std::string nick;
    std::string remark;
};

// What the main window gives the sender before a send window opens. Zero and empty values keep what
// the sender has.
struct GroupFileSendSettings {
    std::uint32_t ownUid = 0;
    int kind = GROUP_FILE_ALL_CONTACTS;
    bool hasCandidates = false;
    std::vector<GroupFileCandidate> candidates;
    std::string targetName; // GBK: the contact group's name or the group's "%s(%s)"
    std::string ownName;    // GBK
    std::string ownNick;    // GBK
    int closeWhenDone = 0;
    int waitMinutes = 0;
    int parallel = 0;
    std::string relayHost;
    int relayPort = 0;
    int maxRecipients = 0;
    std::uint32_t majorid = 0;
    std::uint32_t minorid = 0;
};

// How "groupfile" messages and the sessions' "dtrans" messages go out: the main connection's requests
// unless a test routes them elsewhere.
struct GroupFileWire {
    std::function<int(const GroupFileRecord&)> request;
    std::function<int(const GroupFileRecord&)> answer;
    std::function<int(const GroupFileRecord&)> cancel;
    DirectTransferSender transfer;
};
GroupFileWire MainConnectionWire();

// Sends one file to many online users at once and receives files others send this way: offers,
// answers and cancels as relayed "groupfile" messages, each accepted file through the TCP file relay in
// a session of kind "gfs". One per main window; user-interface thread only.
class CGroupFileSender {
public:
    static constexpr const char* kVersion = "v0.1_20060519";
    static constexpr int kDefaultWait = 120000;

    CGroupFileSender();
    // Closes every window and transfer (CloseAll).
    ~CGroupFileSender();
    CGroupFileSender(const CGroupFileSender&) = delete;
    CGroupFileSender& operator=(const CGroupFileSender&) = delete;

    void SetWire(GroupFileWire wire) { m_wire = std::move(wire); }
    const GroupFileWire& Wire() const { return m_wire; }
    // How the windows open a user's details.
    void SetShowDetails(std::function<void(std::uint32_t uid)> show) { m_showDetails = std::move(show); }

    // Ignored while a send window is open.
    void Configure(const GroupFileSendSettings& settings);
    // 1 when a new send window was made, 0 when the open one was brought to the front.
    int ShowSendWindow();
    // Every received "groupfile" message: 1 taken, 0 refused (logged).
    int OnGroupFileMessage(const GroupFileRecord& record);
    // Relayed "dtrans" messages of kind "gfs": 1 passed to a session, 0 dropped.
    int OnRelayCommand(const DirectTransferRecord& record);
    // Logout: every transfer stops and says so.
    void StopAll();
    // The main window closes: pending offers are refused, transfers cancelled, every window closed.
    void CloseAll();
    void GetGroupIds(std::uint32_t* majorid, std::uint32_t* minorid) const;

    const GroupFileSendSettings& Settings() const { return m_settings; }
    GroupFileSendSettings& Settings() { return m_settings; }
    CGroupFileSendDlg* SendWindow() const;
    std::vector<std::unique_ptr<GroupFileTransfer>>& SendList() { return m_sendList; }
    const std::vector<std::unique_ptr<GroupFileTransfer>>& ReceiveList() const { return m_recvList; }

    // For the windows.
    int SendOffer(const GroupFileTransfer& record, const std::string& remark);
    int SendAnswer(const GroupFileTransfer& record, bool accept);
    int SendCancel(const GroupFileTransfer& record, const char* subcmd);
    void ShowDetails(std::uint32_t uid) const;
    // Makes the record's session for a transfer to or from its peer; false when none could be made.
    bool MakeSession(GroupFileTransfer& record, int direction);
    GroupFileTransfer* FindSend(std::uint32_t uid, std::int32_t fileSn) const;
    GroupFileTransfer* FindReceive(std::uint32_t uid, std::int32_t fileSn) const;
    void RemoveReceive(const GroupFileTransfer* record);
    void OnSendWindowGone(CGroupFileSendDlg* window);

    // The current file.
    std::string m_path;     // UTF-8
    std::string m_fileName; // GBK, bare
    std::string m_remark;   // GBK
    std::uint32_t m_length = 0;

private:
    bool OnOffer(const GroupFileRecord& record);
    void OnSenderGaveUp(const GroupFileRecord& record);
    GroupFileTransfer* FindByRandom(const std::vector<std::unique_ptr<GroupFileTransfer>>& list,
                                    const char* random) const;
    std::vector<CGroupFileRecvDlg*> ReceiveWindows() const;

    GroupFileSendSettings m_settings;
    GroupFileWire m_wire;
    std::function<void(std::uint32_t)> m_showDetails;
    std::vector<std::unique_ptr<GroupFileTransfer>> m_sendList;
    std::vector<std::unique_ptr<GroupFileTransfer>> m_recvList;
    QPointer<CGroupFileSendDlg> m_sendWindow;
    // Every receive window, also those whose record is gone: closing ends them all.
    std::vector<QPointer<QWidget>> m_recvWindows;
};
