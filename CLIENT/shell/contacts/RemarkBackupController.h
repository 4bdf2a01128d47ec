#pragma once

#include <cstdint>
#include <functional>

class CContactTreeHost;
struct ContactRemarkRecord;

// Remark backups on the server ("BUP"): a contact's remark sent, one or all asked for, and the answers. A
// remark that comes back goes into the contact's record, the store, the tree and the conference windows.
class CRemarkBackupController {
public:
    // conferenceRemark shows a contact's remark (GBK) in the conference windows.
    CRemarkBackupController(CContactTreeHost& contacts,
                            std::function<void(std::uint32_t, const char*)> conferenceRemark);

    // 0 when the request could not be built, else what sending gave.
    int SendRemarkBackup(const ContactRemarkRecord* remark);
    int QueryRemarkBackup(std::uint32_t uid);
    int QueryAllRemarkBackups();
    // A contact's remark as the server keeps it (event 83): into the contact's record and, each answer opening
    // and closing the store, under "backup_info_<uid>"; 0 when malformed or not about a contact.
    int OnBackupAnswer(const char* msg);
    // The answers to the "BUP_..." tids: a remark change stored or refused goes to the contact's viewer.
    int OnBackupAck(const char* tid);
    int OnBackupNak(const char* tid, int error);

private:
    CContactTreeHost& m_contacts;
    std::function<void(std::uint32_t, const char*)> m_conferenceRemark;
};
