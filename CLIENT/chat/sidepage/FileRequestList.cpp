#include "FileRequestList.h"

#include "ChatFileTransfers.h"
#include "ChatHost.h"
#include "CommandMessage.h"
#include "CTransferManage.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "NtFileBuilders.h"
#include "PathCase.h"
#include "UserRecord.h"

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVersion = "v0.01";

// A whole decimal number (an optional minus sign, then digits only); false for anything else.
bool ReadInteger(const char* text, long long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && !std::isspace(static_cast<unsigned char>(*text));
}

bool ReadField(const char* message, const char* key, std::string& value)
{
    char buffer[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (!CommandMessageGetField(message, key, buffer, sizeof buffer))
        return false;
    value = buffer;
    return true;
}

bool ReadSerial(const char* message, const char* key, std::int32_t& serial)
{
    std::string text;
    long long value = 0;
    if (!ReadField(message, key, text) || !ReadInteger(text.c_str(), value) || value < INT32_MIN || value > INT32_MAX)
        return false;
    serial = static_cast<std::int32_t>(value);
    return true;
}

template <typename Record>
auto FindBy(std::vector<std::unique_ptr<Record>>& list, std::int32_t serial, std::int32_t Record::*member)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return (*entry).*member == serial; });
}

} // namespace

CFileRequestList::CFileRequestList(Links links) : m_links(std::move(links)) {}

CFileRequestList::~CFileRequestList() = default;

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
    const std::int32_t taken = m_links.nextSerial ? static_cast<std::int32_t>(m_links.nextSerial()) : 0;
    if (serial)
        *serial = taken;
    char tid[16];
    NextTid(taken, tid, sizeof tid);
    char message[CMD_MSG_BUFFER_SIZE];
    const std::string bare = SafePeerFileName(name ? name : "");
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
    for (const auto& request : m_sent)
        SendCancel(request->sendSerial, "request");
    m_sent.clear();
    m_received.clear();
}

bool CFileRequestList::ReadLaunchRequest(const char* message, LaunchRequest& out)
{
    out = LaunchRequest();
    if (message == nullptr)
        return false;
    std::string name;
    ReadField(message, "fname", name);
    const std::string bare = SafePeerFileName(name);
    SetRecordText(out.name, bare);
    std::string version;
    ReadField(message, "version", version);
    SetRecordText(out.version, version);
    const bool serialRead = ReadSerial(message, "sendsn", out.sendSerial);
    std::string totalText;
    long long total = -1;
    const bool totalRead = ReadField(message, "total", totalText) && ReadInteger(totalText.c_str(), total) && total >= 0;
    out.total = totalRead ? total : 0;
    // A name with path parts is refused, not only cut: the peer's client never sends one. Nor does it send
    // bytes that are no GBK text, which no file here could be named after.
    std::string local;
    const bool nameSound = !bare.empty() && bare == name && LocalPathOf(bare, local);
    return serialRead && totalRead && nameSound;
}

int CFileRequestList::TakeLaunchRequest(const char* message, const char* first, const char* second)
{
    LaunchRequest request;
    if (ReadLaunchRequest(message, request))
        return AddRecvRequest(request, first, second);
    qWarning() << "file offer refused, its serial, length or name is bad:" << GbkToQString(message ? message : "");
    std::int32_t serial = 0;
    if (message != nullptr && ReadSerial(message, "sendsn", serial))
        SendCancel(serial, "request");
    return 0;
}

SendFileRequest* CFileRequestList::OfferOfAnswer(const char* message)
{
    std::int32_t serial = 0;
    SendFileRequest* offer = message != nullptr && ReadSerial(message, "sendsn", serial) ? FindSendRequest(serial) : nullptr;
    if (offer == nullptr)
        qWarning() << "file answer ignored, it names no file offered:" << GbkToQString(message ? message : "");
    return offer;
}

RecvFileRequest* CFileRequestList::RequestOfCancel(const char* message)
{
    std::int32_t serial = 0;
    RecvFileRequest* request = message != nullptr && ReadSerial(message, "sn", serial) ? FindRecvRequest(serial) : nullptr;
    if (request == nullptr)
        qWarning() << "file cancel ignored, it names no file asked for:" << GbkToQString(message ? message : "");
    return request;
}
