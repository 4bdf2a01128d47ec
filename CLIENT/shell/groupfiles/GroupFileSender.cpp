/*
 * Takes in relayed "groupfile" and "dtrans" messages, finds the transfer each one concerns, and
 * builds the outgoing messages and relay sessions for the windows. An offer passes from
 * OnGroupFileMessage through OnOffer into a record and a receive window, while answers go to the
 * send window. After MakeSession has given a record its session, OnRelayCommand steers that
 * session. Two lists own the records and the windows are built on references to them, so on
 * closing the windows go first and the lists after.
 */
#include "GroupFileSender.h"

#include "CTransferManage.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "GroupFileRecvDlg.h"
#include "GroupFileSendDlg.h"
#include "RelayedRequests.h"
#include "ServerEvents.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcGroupFiles, "vorlan.groupfiles")

namespace {

// N is deduced from the array, so the limit follows the field's declared size; a plain pointer
// would not compile here.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text)
{
    GbkSafeCopy(field, N, text);
}

bool IsEmpty(const char* text)
{
    return !text || !*text;
}

// The sessions report from their own threads, but the server connection belongs to the window thread:
// from elsewhere the message waits its turn there (1: queued).
int SendOnWindowThread(const DirectTransferMessage& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return SendDirectTransferMessage(message);
    // The lambda holds its own copy of the message, since the caller's may be gone when the window
    // thread gets to it. The 1 returned afterwards says nothing about whether the later send
    // succeeds.
    QMetaObject::invokeMethod(app, [message] { SendDirectTransferMessage(message); }, Qt::QueuedConnection);
    return 1;
}

} // namespace

GroupFileWire MainConnectionWire()
{
    // The order follows GroupFileWire's fields: request, answer, cancel, transfer. Only the last
    // changes threads, because only sessions report from threads of their own.
    return {SendGroupFileRequest, SendGroupFileAnswer, SendGroupFileCancel, SendOnWindowThread};
}

CGroupFileSender::CGroupFileSender() : m_wire(MainConnectionWire())
{
    // GroupFileSendSettings starts these two at zero, and Configure skips zero for them, so the
    // defaults last until a positive value comes.
    m_settings.waitMinutes = kDefaultWait;
    m_settings.parallel = 2;
}

CGroupFileSender::~CGroupFileSender()
{
    // Done in the body, while the members still exist: the windows hold a reference to this
    // object.
    CloseAll();
}

CGroupFileSendDlg* CGroupFileSender::SendWindow() const
{
    return m_sendWindow.data();
}

void CGroupFileSender::Configure(const GroupFileSendSettings& settings)
{
    if (m_sendWindow)
        return;
    // Own id, kind, names, recipient limit and group ids are taken as given, even when zero or
    // empty; the fields behind an if keep their old value instead.
    m_settings.ownUid = settings.ownUid;
    m_settings.kind = settings.kind;
    // The flag tells "no list given" from "an empty list": with it set, an empty vector clears the
    // candidates; without it the old ones stay.
    if (settings.hasCandidates) {
        m_settings.hasCandidates = true;
        m_settings.candidates = settings.candidates;
    }
    if (!settings.targetName.empty())
        m_settings.targetName = settings.targetName;
    m_settings.ownName = settings.ownName;
    m_settings.ownNick = settings.ownNick;
    if (!settings.relayHost.empty())
        m_settings.relayHost = settings.relayHost;
    // The first non-zero value stays: with 1 stored, neither 0 nor 2 changes it here.
    if (m_settings.closeWhenDone == 0)
        m_settings.closeWhenDone = settings.closeWhenDone;
    if (settings.waitMinutes > 0)
        m_settings.waitMinutes = settings.waitMinutes;
    if (settings.parallel > 0)
        m_settings.parallel = settings.parallel;
    if (settings.relayPort >= 1)
        m_settings.relayPort = settings.relayPort;
    m_settings.maxRecipients = settings.maxRecipients;
    m_settings.majorid = settings.majorid;
    m_settings.minorid = settings.minorid;
}

int CGroupFileSender::ShowSendWindow()
{
    if (m_sendWindow) {
        m_sendWindow->show();
        m_sendWindow->raise();
        m_sendWindow->activateWindow();
        return 0;
    }
    // Records left from an earlier window are destroyed, which closes their sessions, before the
    // new window is built on this sender.
    m_sendList.clear();
    m_sendWindow = new CGroupFileSendDlg(*this);
    m_sendWindow->show();
    return 1;
}

void CGroupFileSender::OnSendWindowGone(CGroupFileSendDlg* window)
{
    // A late report from an older window must not empty the list of a newer one. A null pointer
    // goes on, so the list is also cleared when the window's QPointer has already reset itself.
    if (m_sendWindow != window && m_sendWindow)
        return;
    m_sendWindow = nullptr;
    m_sendList.clear();
}

int CGroupFileSender::OnGroupFileMessage(const GroupFileRecord& record)
{
    if (record.src == 0 || record.filesn <= 0) {
        qCWarning(lcGroupFiles) << "group file message without a sender or serial refused";
        return 0;
    }
    // A cancel is recognised by its result before isGo is looked at, so it is never taken for an
    // answer or an offer. "PUT" means the sender withdrew his offer, "GET" that a recipient
    // stopped; the latter counts as taken even with no send window open.
    if (std::strcmp(record.result, "cancel") == 0) {
        if (std::strcmp(record.subcmd, "PUT") == 0) {
            OnSenderGaveUp(record);
            return 1;
        }
        if (std::strcmp(record.subcmd, "GET") == 0) {
            if (m_sendWindow)
                m_sendWindow->OnAnswer(record);
            return 1;
        }
        qCWarning(lcGroupFiles) << "group file cancel of unknown kind" << record.subcmd << "from" << record.src
                                << "refused";
        return 0;
    }
    // Anything but isGo 1 is an answer to an offer of ours, and the send window's result is passed
    // on.
    if (record.isGo != 1) {
        if (!m_sendWindow) {
            qCInfo(lcGroupFiles) << "group file answer from" << record.src << "without a send window dropped";
            return 0;
        }
        return m_sendWindow->OnAnswer(record);
    }
    if (IsEmpty(record.filename) || record.length == 0) {
        qCWarning(lcGroupFiles) << "group file offer from" << record.src << "without a name or length refused";
        return 0;
    }
    // Sender and serial together identify an offer. If user 7 offers serial 1 twice while the
    // first record is still listed, the second returns 0 and opens no window.
    if (FindReceive(record.src, record.filesn)) {
        qCInfo(lcGroupFiles) << "repeated group file offer from" << record.src << "ignored";
        return 0;
    }
    return OnOffer(record) ? 1 : 0;
}

bool CGroupFileSender::OnOffer(const GroupFileRecord& record)
{
    // The offer names a file, never a place: only its last part is kept. The cut is made in UTF-8, as a
    // GBK character's second byte may be a backslash; a name that is no GBK text names no file.
    std::string local;
    // A name LocalPathOf cannot convert leaves bare empty, so it is refused by the same test as a
    // path without a last part.
    const std::string bare = LocalPathOf(record.filename, local) ? BareFileName(local) : std::string();
    std::string fileName;
    if (bare.empty() || !GbkNameOf(bare, fileName)) {
        qCWarning(lcGroupFiles) << "group file offer from" << record.src << "names no file; refused";
        return false;
    }
    auto transfer = std::make_unique<GroupFileTransfer>();
    transfer->peerUid = record.src;
    transfer->name = record.showname;
    transfer->nick = record.username;
    transfer->fileName = fileName;
    transfer->length = record.length;
    transfer->modeCode = GroupFileModeCode(record.mode);
    transfer->fileSn = record.filesn;
    transfer->version = record.version;
    transfer->remark = record.remark;
    // The plain pointer is taken before the move. The record lives on the heap, so the window's
    // reference stays valid when the vector grows; it ends only when the record is erased.
    GroupFileTransfer* kept = transfer.get();
    m_recvList.push_back(std::move(transfer));
    auto* window = new CGroupFileRecvDlg(*this, *kept);
    kept->panel = window;
    // Entries of windows already destroyed are dropped at each new offer, so the vector does not
    // grow with every offer of a long session.
    std::erase_if(m_recvWindows, [](const QPointer<QWidget>& w) { return w.isNull(); });
    m_recvWindows.emplace_back(window);
    window->show();
    return true;
}

void CGroupFileSender::OnSenderGaveUp(const GroupFileRecord& record)
{
    GroupFileTransfer* transfer = FindReceive(record.src, record.filesn);
    // The window is reached through the record's panel pointer, so a missing record and a window
    // already closed end in the same log line.
    auto* window = transfer ? qobject_cast<CGroupFileRecvDlg*>(transfer->panel.data()) : nullptr;
    if (!window) {
        qCInfo(lcGroupFiles) << "cancel of an unknown group file offer from" << record.src << "ignored";
        return;
    }
    window->OnSenderGaveUp();
}

GroupFileTransfer* CGroupFileSender::FindByRandom(const std::vector<std::unique_ptr<GroupFileTransfer>>& list,
                                                  const char* random) const
{
    // An empty text matches nothing, so a message without a random cannot reach a session that has
    // none yet.
    if (IsEmpty(random))
        return nullptr;
    for (const auto& transfer : list) {
        std::string own;
        if (transfer->session && DirectTransferGetRandom(transfer->session.get(), &own) > 0 && own == random)
            return transfer.get();
    }
    return nullptr;
}

int CGroupFileSender::OnRelayCommand(const DirectTransferRecord& record)
{
    GroupFileTransfer* transfer = nullptr;
    // "GET" concerns a file this side sends, "PUT" one it receives. A handshake is looked up by
    // sender and serial 1 instead of by random, because MakeSession makes a random only for the
    // sending direction.
    if (std::strcmp(record.subcmd, "GET") == 0)
        transfer = FindByRandom(m_sendList, record.random);
    else if (std::strcmp(record.subcmd, "PUT") == 0)
        transfer = std::strcmp(record.step, "handshake") == 0 ? FindReceive(record.src, 1)
                                                              : FindByRandom(m_recvList, record.random);
    else if (std::strcmp(record.subcmd, "cancel") == 0) {
        // A cancel does not say which direction it means, so the send list is searched first and
        // then the receive list.
        transfer = FindByRandom(m_sendList, record.random);
        if (!transfer)
            transfer = FindByRandom(m_recvList, record.random);
    }
    // Only the transfer's own peer may steer it.
    if (!transfer || !transfer->session || transfer->peerUid != record.src) {
        qCInfo(lcGroupFiles) << "relayed group file control" << record.subcmd << "from" << record.src
                             << "matches no transfer; dropped";
        return 0;
    }
    return DirectTransferOnControl(transfer->session.get(), record);
}

std::vector<CGroupFileRecvDlg*> CGroupFileSender::ReceiveWindows() const
{
    // The list is a copy, so callers may close windows while walking it without disturbing
    // m_recvWindows.
    std::vector<CGroupFileRecvDlg*> windows;
    for (const QPointer<QWidget>& window : m_recvWindows)
        if (auto* receive = qobject_cast<CGroupFileRecvDlg*>(window.data()))
            windows.push_back(receive);
    return windows;
}

void CGroupFileSender::StopAll()
{
    if (m_sendWindow)
        m_sendWindow->OnOffline();
    for (CGroupFileRecvDlg* window : ReceiveWindows())
        window->OnOffline();
    // The records go only after the windows were told. The windows themselves stay in
    // m_recvWindows, so CloseAll can still find them.
    m_recvList.clear();
}

void CGroupFileSender::CloseAll()
{
    // Windows are deleted before the lists below are cleared, as they refer to the records. The
    // QPointer resets itself, and a second call, such as the destructor's, finds nothing left.
    if (m_sendWindow)
        delete m_sendWindow.data();
    for (CGroupFileRecvDlg* window : ReceiveWindows()) {
        // Called while the record is still in the list, before the window goes.
        window->AbandonTransfer();
        delete window;
    }
    m_sendList.clear();
    m_recvList.clear();
    m_recvWindows.clear();
}

void CGroupFileSender::GetGroupIds(std::uint32_t* majorid, std::uint32_t* minorid) const
{
    if (majorid)
        *majorid = m_settings.majorid;
    if (minorid)
        *minorid = m_settings.minorid;
}

int CGroupFileSender::SendOffer(const GroupFileTransfer& record, const std::string& remark)
{
    // File name and length come from the sender's current file; between recipients only the peer
    // id, the serial and the remark passed in can differ.
    GroupFileRecord offer;
    offer.src = m_settings.ownUid;
    offer.dst = record.peerUid;
    PutText(offer.username, m_settings.ownNick);
    PutText(offer.showname, m_settings.ownName);
    PutText(offer.filename, m_fileName);
    offer.length = m_length;
    PutText(offer.mode, "transfer");
    offer.filesn = record.fileSn;
    PutText(offer.version, kVersion);
    PutText(offer.remark, remark);
    return m_wire.request ? m_wire.request(offer) : 0;
}

int CGroupFileSender::SendAnswer(const GroupFileTransfer& record, bool accept)
{
    GroupFileRecord answer;
    answer.src = m_settings.ownUid;
    answer.dst = record.peerUid;
    // A yes carries the offset to resume from, a no carries 0: with resumeOffset 4096 an
    // acceptance sends 4096.
    answer.offset = accept ? record.resumeOffset : 0;
    PutText(answer.mode, "transfer");
    answer.filesn = record.fileSn;
    PutText(answer.result, accept ? "yes" : "no");
    // The offer's own version is echoed; kVersion stands in only when the offer gave none.
    PutText(answer.version, record.version.empty() ? std::string(kVersion) : record.version);
    return m_wire.answer ? m_wire.answer(answer) : 0;
}

// subcmd tells the peer which side gave up: its OnGroupFileMessage reads "PUT" as the sender and
// "GET" as the recipient.
int CGroupFileSender::SendCancel(const GroupFileTransfer& record, const char* subcmd)
{
    GroupFileRecord cancel;
    cancel.src = m_settings.ownUid;
    cancel.dst = record.peerUid;
    PutText(cancel.subcmd, subcmd);
    cancel.filesn = record.fileSn;
    PutText(cancel.result, "cancel");
    return m_wire.cancel ? m_wire.cancel(cancel) : 0;
}

void CGroupFileSender::ShowDetails(std::uint32_t uid) const
{
    if (m_showDetails)
        m_showDetails(uid);
}

bool CGroupFileSender::MakeSession(GroupFileTransfer& record, int direction)
{
    // An existing session object is set up again rather than replaced. If the init fails it stays
    // in the record, so the result, not record.session, tells whether a transfer can start.
    if (!record.session)
        record.session = std::make_unique<DirectTransferSession>();
    DirectTransferSession* session = record.session.get();
    if (!DirectTransferInit(session, m_settings.ownUid, record.peerUid, "gfs", record.path.c_str()))
        return false;
    if (m_wire.transfer)
        DirectTransferSetSender(session, m_wire.transfer);
    DirectTransferSetFileSn(session, record.fileSn);
    DirectTransferSetFile(session, record.path.c_str(), record.length, record.resumeOffset, direction);
    // The receiving side connects only to this relay too, whatever the sender names.
    DirectTransferSetServer(session, m_settings.relayHost.c_str(), m_settings.relayPort);
    if (direction == DTS_DIRECTION_SEND)
        DirectTransferMakeRandom(session, nullptr, m_settings.ownUid, record.peerUid);
    return true;
}

GroupFileTransfer* CGroupFileSender::FindSend(std::uint32_t uid, std::int32_t fileSn) const
{
    for (const auto& transfer : m_sendList)
        if (transfer->peerUid == uid && transfer->fileSn == fileSn)
            return transfer.get();
    return nullptr;
}

GroupFileTransfer* CGroupFileSender::FindReceive(std::uint32_t uid, std::int32_t fileSn) const
{
    for (const auto& transfer : m_recvList)
        if (transfer->peerUid == uid && transfer->fileSn == fileSn)
            return transfer.get();
    return nullptr;
}

void CGroupFileSender::RemoveReceive(const GroupFileTransfer* record)
{
    // Erasing destroys the record and so closes its session; pointers and references to it end
    // here.
    std::erase_if(m_recvList, [record](const auto& transfer) { return transfer.get() == record; });
}
