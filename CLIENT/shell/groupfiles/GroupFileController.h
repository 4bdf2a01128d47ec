#pragma once

#include <memory>

class CGroupFileSender;
class CUserLists;
class IChatHost;
class QWidget;
struct ClusterRecord;
struct DirectTransferRecord;
struct GroupFileRecord;

// Group file sends of the main window: the sender is made on first use and lives until the window goes; the
// target kind is 3 for a group of the group library. The candidates come from the session's user lists; a
// sender's name opens the user's window through the chat host; prompts stand over the given window.
class CGroupFileController {
public:
    CGroupFileController(CUserLists& users, IChatHost& chats, QWidget& window);
    ~CGroupFileController();

    int StartGroupFileSend(const ClusterRecord* group);
    int OnGroupFileMessage(const GroupFileRecord& record);
    int OnGroupFileRelay(const DirectTransferRecord& record);
    void StopGroupFileSends();
    void CloseGroupFileSender();
    CGroupFileSender* GroupFileSender() const { return m_sender.get(); }
    CGroupFileSender& EnsureGroupFileSender();

private:
    CUserLists& m_users;
    IChatHost& m_chats;
    QWidget& m_window;
    std::unique_ptr<CGroupFileSender> m_sender;
    int m_sendKind = 1;
};
