#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IChatFileTransfers;
class IChatTransport;
struct NtFileMessage;

// A file the user offered the peer and the peer has not answered yet.
struct SendFileRequest {
    char path[300] = {};
    std::int64_t total = 0;
    std::int32_t sendSerial = 0;
    // Longer names are cut to 51 bytes (whole GBK characters).
    char name[52] = {};
};

// A file the peer offered and the user has not answered yet.
struct RecvFileRequest {
    char name[300] = {};
    char version[36] = {};
    std::int64_t total = 0;
    std::int32_t senderSerial = 0;
    // 0 offered, 2 the user is choosing where to save it, 4 the peer withdrew it meanwhile.
    std::int32_t state = 0;
    char first[51] = {};
    char second[53] = {};
    std::int32_t flag = 1;
    // The name as the window shows it.
    QString shownName;
};

// A peer's launch request as its message was read, checked.
struct LaunchRequest {
    char name[300] = {};
    char version[36] = {};
    std::int64_t total = 0;
    std::int32_t sendSerial = 0;
    // The name as the window shows it, made once from the GBK name.
    QString shownName;
};

// The chat window's file request records: the negotiation of each file with the peer in "NTFile"
// messages (launch request and answer, cancel), the files offered and the files asked for. Texts are GBK.
class CFileRequestList {
public:
    struct Links {
        IChatTransport* transport = nullptr;
        std::uint32_t ownUid = 0;
        std::uint32_t peerUid = 0;
        // The program's next transfer serial.
        std::function<std::uint32_t()> nextSerial;
        // The transfer engine; null answers as when the program has none.
        std::function<IChatFileTransfers*()> transfers;
    };

    explicit CFileRequestList(Links links);
    ~CFileRequestList();
    CFileRequestList(const CFileRequestList&) = delete;
    CFileRequestList& operator=(const CFileRequestList&) = delete;

    // 1 when sent; the serial taken goes to serial.
    int SendLaunchRequest(const char* name, std::int64_t total, std::int32_t* serial);
    // 0 and nothing sent without a transfer engine. The own serial is 1, or the peer's next transfer
    // number when the result is "yes".
    int SendLaunchAnswer(std::int64_t offset, std::int32_t requesterSerial, std::int32_t* serial, const char* result);
    int SendCancel(std::int32_t serial, const char* status);

    int AddSendRequest(const char* path, std::int32_t sendSerial, std::int64_t total, const char* name);
    SendFileRequest* FindSendRequest(std::int32_t sendSerial);
    void RemoveSendRequest(std::int32_t sendSerial);
    int AddRecvRequest(const LaunchRequest& request, const char* first, const char* second);
    RecvFileRequest* FindRecvRequest(std::int32_t senderSerial);
    void RemoveRecvRequest(std::int32_t senderSerial);
    // Every offered file gets a "request" cancel; both lists are emptied (the window closes).
    void CancelAll();

    // A launch request of the peer: 1 when it is sound and recorded; otherwise it is refused with a cancel
    // where its serial can be read, logged, and 0.
    int TakeLaunchRequest(const NtFileMessage& message, const char* first, const char* second);
    // The offer that an answer ("sendsn") or a cancel ("sn") of the peer names; null, logged, when the
    // serial is missing or unknown.
    SendFileRequest* OfferOfAnswer(const NtFileMessage& message);
    RecvFileRequest* RequestOfCancel(const NtFileMessage& message);

    std::size_t SendCount() const { return m_sent.size(); }
    std::size_t RecvCount() const { return m_received.size(); }

    // Checks a launch request; false for a missing or bad "sendsn", a missing, negative or non-numeric
    // "total", or a name that is empty, carries a path or is no GBK text. A path's bare name goes to out
    // even then.
    static bool ReadLaunchRequest(const NtFileMessage& message, LaunchRequest& out);

private:
    int Send(const char* message);
    void NextTid(std::int32_t serial, char* tid, std::size_t size) const;

    Links m_links;
    std::vector<std::unique_ptr<SendFileRequest>> m_sent;
    std::vector<std::unique_ptr<RecvFileRequest>> m_received;
};
