#pragma once

#include "WinTypes.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct DirectTransferSession;

// States of a send record.
enum GroupFileSendState {
    GFS_QUEUED = 0,
    GFS_WAITING = 1,
    GFS_SENDING = 2,
    GFS_ENDED = 3,
    GFS_WITHDRAWING = 6,
};

// One recipient of a group send, or one offer received. Texts that travel (names, file name, version)
// are GBK; paths are UTF-8.
struct GroupFileTransfer {
    GroupFileTransfer();
    // Closes the session without waiting for its threads.
    ~GroupFileTransfer();
    GroupFileTransfer(const GroupFileTransfer&) = delete;
    GroupFileTransfer& operator=(const GroupFileTransfer&) = delete;

    std::uint32_t peerUid = 0;
    std::string name; // remark or display name
    std::string nick;
    std::int32_t fileSn = 1;
    std::unique_ptr<DirectTransferSession> session;
    std::string path;
    std::string fileName;
    int modeCode = 2;
    std::uint32_t length = 0;
    std::uint32_t resumeOffset = 0;
    bool selected = false;
    // The send panel or the receive window that shows this transfer.
    QPointer<QWidget> panel;
    int state = GFS_QUEUED;
    DWORD requestTick = 0;
    std::string version;
    std::string remark;
};

// "p2p" 1, "transfer" 2, "switch" 3, anything else 2.
int GroupFileModeCode(const char* mode);
// Clears the session's state callback (waiting for a running one) and lets it close and go in the
// background; nothing without a session.
void CloseTransferSession(GroupFileTransfer& transfer);
// Hands every state of the session to handler on receiver's thread while receiver lives; the receiver
// clears the session's callback before it goes.
void ForwardTransferStates(DirectTransferSession& session, QObject* receiver, std::function<void(int)> handler);
