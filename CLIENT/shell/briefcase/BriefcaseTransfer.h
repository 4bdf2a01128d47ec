#pragma once

#include <cstdint>
#include <map>
#include <string>

// The document briefcase service: one short TCP connection per operation to the main server's address,
// plain "OFL" command lines. Each operation runs on a worker thread of its own and reports only
// through its sink, which hands everything to the window's thread.

constexpr std::uint16_t BRIEFCASE_PORT = 6677;
// A document must be smaller than this.
constexpr long BRIEFCASE_MAX_DOCUMENT = 204800;

// The status codes of the operations (the window shows their texts).
enum BriefcaseStatus : int {
    BRIEFCASE_NONE_WAITING = 0,
    BRIEFCASE_WAITING = 1,
    BRIEFCASE_DELETED = 2,
    BRIEFCASE_DELETE_FAILED = 3,
    BRIEFCASE_DOWNLOADING = 4,
    BRIEFCASE_DOWNLOAD_FAILED = 5,
    BRIEFCASE_DOWNLOAD_DONE = 6,
    BRIEFCASE_LOCAL_FILE_FAILED = 11,
    BRIEFCASE_STREAM_BROKEN = 12,
    BRIEFCASE_CONNECT_FAILED = 13,
};

// How long the workers wait: per poll, after an empty poll, empty polls before giving up, polls for the
// connection. The defaults give 10 seconds to connect and about 9 seconds of silence.
struct BriefcaseTimings {
    int pollMs = 100;
    int sleepMs = 50;
    int emptyPolls = 60;
    int connectPolls = 100;
};

// Everything a worker needs, copied on the window's thread when it starts: nothing is shared after.
struct BriefcaseJob {
    std::uint32_t uid = 0;
    std::string host; // the main server's address
    std::uint16_t port = BRIEFCASE_PORT;
    std::string saveFolder; // a UTF-8 folder path ending with '/'
    std::map<std::uint32_t, std::string> senderNames; // GBK nicks of the known users
    BriefcaseTimings timings;
};

// A document that arrived whole.
struct BriefcaseDocument {
    std::string time; // "YYYY-MM-DD HH:MM:SS", local
    std::uint32_t senderUid = 0;
    std::string path; // UTF-8
};

// What the workers report to; every call may come from a worker thread.
class IBriefcaseSink {
public:
    virtual ~IBriefcaseSink() = default;
    // Set once the window closes: the workers stop at their next check and report nothing more.
    virtual bool IsClosing() const = 0;
    virtual void ShowTransferStatus(int code) = 0;
    virtual void DocumentSaved(const BriefcaseDocument& document) = 0;
    // A document was stored under "%03d" + name because name was taken (UTF-8).
    virtual void DocumentRenamed(const std::string& name, int number) = 0;
    // A download has ended and the window may ask what else waits.
    virtual void QueryAgain() = 0;
};

// Build and write one request with one blocking send: 1 when bytes were sent, 0 otherwise.
int SendBriefcaseQuery(int sock, std::uint32_t uid);
int SendBriefcaseDownload(int sock, std::uint32_t uid);
int SendBriefcaseDeleteAll(int sock, std::uint32_t uid);

// The worker procedures.
void BriefcaseQueryThread(const BriefcaseJob& job, IBriefcaseSink& sink);
void BriefcaseDownloadThread(const BriefcaseJob& job, IBriefcaseSink& sink);
void BriefcaseDeleteThread(const BriefcaseJob& job, IBriefcaseSink& sink);

// Reads and drops what still arrives on a broken download until the peer is silent or closes.
void BriefcaseDrainConnection(int sock, const BriefcaseJob& job, const IBriefcaseSink& sink);
