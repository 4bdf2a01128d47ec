#pragma once

#include <memory>

class CGroupFileSender;
class CMainDlg;
struct ClusterRecord;
struct DirectTransferRecord;
struct GroupFileRecord;

// Group file sends of the main window: the sender is made on first use and lives until the window goes; the
// target kind is 3 for a group of the group library.
class CGroupFileController {
public:
    explicit CGroupFileController(CMainDlg& main);
    ~CGroupFileController();

    int StartGroupFileSend(const ClusterRecord* group);
    int OnGroupFileMessage(const GroupFileRecord& record);
    int OnGroupFileRelay(const DirectTransferRecord& record);
    void StopGroupFileSends();
    void CloseGroupFileSender();
    CGroupFileSender* GroupFileSender() const { return m_sender.get(); }
    CGroupFileSender& EnsureGroupFileSender();

private:
    CMainDlg& m_main;
    std::unique_ptr<CGroupFileSender> m_sender;
    int m_sendKind = 1;
};
