/*
 * Keeps the two lists of file offers still waiting for an answer and writes the messages that
 * open, answer and cancel them. A peer's offer passes through TakeLaunchRequest, which checks it
 * and either records it or refuses it; later messages find their record by serial through
 * OfferOfAnswer and RequestOfCancel. Sending and recording are separate steps: SendLaunchRequest
 * adds nothing to a list, so the caller must pass the serial it hands out to AddSendRequest for a
 * later answer to be matched.
 */
#include "FileRequestList.h"

#include "ChatFileTransfers.h"
#include "ChatHost.h"
#include "CommandMessage.h"
#include "CTransferManage.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "NtFileBuilders.h"
#include "NtFileMessage.h"
#include "PathCase.h"
#include "UserRecord.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Goes out in launch requests and their answers, not in cancels.
constexpr const char* kVersion = "v0.01";

// Linear search by whichever serial member is given; the first match wins. The Add methods do not
// look for duplicates, so of two records with one serial the older is found, and removed, first.
template <typename Record>
auto FindBy(std::vector<std::unique_ptr<Record>>& list, std::int32_t serial, std::int32_t Record::*member)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return (*entry).*member == serial; });
}

} // namespace

CFileRequestList::CFileRequestList(Links links) : m_links(std::move(links)) {}

CFileRequestList::~CFileRequestList() = default;

// Writes the serial it is given as decimal text, 42 as "42", and takes no new number. The callers'
// 16 bytes hold even the longest value, "-2147483648", with its end zero.
void CFileRequestList::NextTid(std::int32_t serial, char* tid, std::size_t size) const
{
    std::snprintf(tid, size, "%d", serial);
}

int CFileRequestList::Send(const char* message)
{
    if (m_links.transport == nullptr)
        return 0;
    return m_links.transport->SendToServer(message, static_cast<int>(std::strlen(message))) ? 1 : 0;
}

int CFileRequestList::SendLaunchRequest(const char* name, std::int64_t total, std::int32_t* serial)
{
    // The serial is taken and handed out before the message is built, so the caller gets one even
    // when 0 is returned.
    const std::int32_t taken = m_links.nextSerial ? static_cast<std::int32_t>(m_links.nextSerial()) : 0;
    if (serial)
        *serial = taken;
    char tid[16];
    NextTid(taken, tid, sizeof tid);
    char message[CMD_MSG_BUFFER_SIZE];
    const std::string bare = SafePeerFileName(name ? name : "");
    // A negative total is sent as 0; cast straight to unsigned, -1 would become
    // 18446744073709551615.
    if (!BuildNtFileLaunch(tid, m_links.ownUid, m_links.peerUid, bare.c_str(), static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)),
                           taken, kVersion, message, sizeof message))
        return 0;
    return Send(message);
}

int CFileRequestList::SendLaunchAnswer(std::int64_t offset, std::int32_t requesterSerial, std::int32_t* serial,
                                       const char* result)
{
    IChatFileTransfers* transfers = m_links.transfers ? m_links.transfers() : nullptr;
    if (transfers == nullptr)
        return 0;
    const bool yes = result != nullptr && std::strcmp(result, "yes") == 0;
    // Only an exact "yes" asks the engine for a number; null or any other result goes out with
    // serial 1.
    const std::int32_t own = yes ? transfers->NextPeerSerial(m_links.peerUid) : 1;
    if (serial)
        *serial = own;
    char tid[16];
    NextTid(own, tid, sizeof tid);
    char message[CMD_MSG_BUFFER_SIZE];
    if (!BuildNtFileLaunchAnswer(tid, m_links.ownUid, m_links.peerUid, own, requesterSerial,
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), kVersion,
                                 result ? result : "", message, sizeof message))
        return 0;
    return Send(message);
}

int CFileRequestList::SendCancel(std::int32_t serial, const char* status)
{
    char tid[16];
    NextTid(serial, tid, sizeof tid);
    char message[CMD_MSG_BUFFER_SIZE];
    if (!BuildNtFileCancel(tid, m_links.ownUid, m_links.peerUid, serial, status ? status : "", message, sizeof message))
        return 0;
    return Send(message);
}

int CFileRequestList::AddSendRequest(const char* path, std::int32_t sendSerial, std::int64_t total, const char* name)
{
    auto request = std::make_unique<SendFileRequest>();
    SetRecordText(request->path, path ? path : "");
    request->total = total;
    request->sendSerial = sendSerial;
    SetRecordText(request->name, name ? name : "");
    m_sent.push_back(std::move(request));
    return 1;
}

// The list holds pointers to the records, so a record keeps its address while others are added.
// The result is valid until that record is removed or CancelAll runs.
SendFileRequest* CFileRequestList::FindSendRequest(std::int32_t sendSerial)
{
    auto it = FindBy(m_sent, sendSerial, &SendFileRequest::sendSerial);
    return it != m_sent.end() ? it->get() : nullptr;
}

void CFileRequestList::RemoveSendRequest(std::int32_t sendSerial)
{
    auto it = FindBy(m_sent, sendSerial, &SendFileRequest::sendSerial);
    if (it != m_sent.end())
        m_sent.erase(it);
}

int CFileRequestList::AddRecvRequest(const LaunchRequest& request, const char* first, const char* second)
{
    auto record = std::make_unique<RecvFileRequest>();
    SetRecordText(record->name, RecordText(request.name));
    SetRecordText(record->version, RecordText(request.version));
    record->total = request.total;
    record->senderSerial = request.sendSerial;
    record->shownName = request.shownName;
    SetRecordText(record->first, first ? first : "");
    SetRecordText(record->second, second ? second : "");
    m_received.push_back(std::move(record));
    return 1;
}

RecvFileRequest* CFileRequestList::FindRecvRequest(std::int32_t senderSerial)
{
    auto it = FindBy(m_received, senderSerial, &RecvFileRequest::senderSerial);
    return it != m_received.end() ? it->get() : nullptr;
}

void CFileRequestList::RemoveRecvRequest(std::int32_t senderSerial)
{
    auto it = FindBy(m_received, senderSerial, &RecvFileRequest::senderSerial);
    if (it != m_received.end())
        m_received.erase(it);
}

void CFileRequestList::CancelAll()
{
    // Only the files offered from this side are cancelled towards the peer; offers received are
    // dropped without a message. A cancel that cannot be sent is not kept for later, the lists are
    // emptied all the same.
    for (const auto& request : m_sent)
        SendCancel(request->sendSerial, "request");
    m_sent.clear();
    m_received.clear();
}

bool CFileRequestList::ReadLaunchRequest(const NtFileMessage& message, LaunchRequest& out)
{
    // Reset first, so that a field that cannot be read keeps its default and nothing of an earlier
    // request remains.
    out = LaunchRequest();
    const std::string bare = SafePeerFileName(message.fname);
    SetRecordText(out.name, bare);
    out.shownName = GbkToQString(RecordText(out.name));
    SetRecordText(out.version, message.version);
    if (message.sendSerial.IsRead())
        out.sendSerial = message.sendSerial.Serial();
    if (message.total.IsRead())
        out.total = message.total.value;
    // A name with path parts is refused, not only cut: the peer's client never sends one. Nor does it send
    // bytes that are no GBK text, which no file here could be named after.
    std::string local;
    // Comparing the bare name with the raw one is what finds path parts: if the cut changed
    // anything, the two differ and the offer is refused.
    const bool nameSound = !bare.empty() && bare == message.fname && LocalPathOf(bare, local);
    return message.sendSerial.IsRead() && message.total.IsRead() && nameSound;
}

int CFileRequestList::TakeLaunchRequest(const NtFileMessage& message, const char* first, const char* second)
{
    LaunchRequest request;
    if (ReadLaunchRequest(message, request))
        return AddRecvRequest(request, first, second);
    qWarning() << "file offer refused, its serial, length or name is bad; from" << message.src << "sendsn"
               << GbkToQString(message.sendSerial.text) << "total" << GbkToQString(message.total.text) << "fname"
               << GbkToQString(message.fname);
    // Without a readable serial the peer cannot be told which offer is refused, so the log alone
    // has it.
    if (message.sendSerial.IsRead())
        SendCancel(message.sendSerial.Serial(), "request");
    return 0;
}

SendFileRequest* CFileRequestList::OfferOfAnswer(const NtFileMessage& message)
{
    SendFileRequest* offer = message.sendSerial.IsRead() ? FindSendRequest(message.sendSerial.Serial()) : nullptr;
    if (offer == nullptr)
        qWarning() << "file answer ignored, it names no file offered; from" << message.src << "sendsn"
                   << GbkToQString(message.sendSerial.text);
    return offer;
}

RecvFileRequest* CFileRequestList::RequestOfCancel(const NtFileMessage& message)
{
    // A cancel is matched by the sender's serial, the one AddRecvRequest stored as senderSerial.
    RecvFileRequest* request = message.serial.IsRead() ? FindRecvRequest(message.serial.Serial()) : nullptr;
    if (request == nullptr)
        qWarning() << "file cancel ignored, it names no file asked for; from" << message.src << "sn"
                   << GbkToQString(message.serial.text);
    return request;
}
