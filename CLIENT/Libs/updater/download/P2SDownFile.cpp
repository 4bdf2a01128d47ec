/*
 * Fetches byte ranges of one remote file over HTTP or FTP on a worker thread and hands the bytes
 * to a data handler. A range handler decides what to fetch: Run asks it for a range and opens a
 * transfer, whose bytes pass through OnBody and the stream to OnBlock, which delivers them and
 * asks for the following range. An adjoining range continues on the open connection, while any
 * other makes Run reconnect. SetFileSize must be called to start the work, and destruction retires
 * the shared State before releasing the thread.
 */
#include "P2SDownFile.h"

#include "CurlSession.h"
#include "P2SStream.h"
#include "ThreadEvent.h"
#include "UpdaterLog.h"
#include "WebNames.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace updater {
namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(1000);

// The first byte of a "bytes S-E/T" value; -1 when it is not one.
int64_t ContentRangeStart(const std::string& value)
{
    long long start = -1;
    long long end = -1;
    if (std::sscanf(value.c_str(), "bytes %lld-%lld", &start, &end) != 2 || start < 0 || end < start)
        return -1;
    return start;
}

} // namespace

// Owned jointly by the TP2SDownFile and its worker. The range fields need no lock because only Run
// and the callbacks beneath it use them; the handlers are guarded by handlerLock.
struct TP2SDownFile::State {
    State(std::string referrerText, int serialNumber, int protocolNumber, std::string addressText, DataHandler onData,
          RangeHandler onRange)
        : serial(serialNumber)
        , protocol(protocolNumber)
        , referrer(std::move(referrerText))
        , address(std::move(addressText))
        , data(std::move(onData))
        , range(std::move(onRange))
        , session(stop)
        , stream(kBlockSize, [this](const uint8_t* bytes, int64_t length, int64_t position) {
            return OnBlock(bytes, length, position);
        })
    {
    }

    void Run();
    bool OnBody(const uint8_t* bytes, size_t length);
    bool OnBlock(const uint8_t* bytes, int64_t length, int64_t position);
    bool BodyStartsAtRange();
    bool NextRange(int64_t current, int64_t& start, int64_t& end);
    void Deliver(const uint8_t* bytes, int64_t length, int64_t offset);
    void Pause();
    void Retire();

    const int serial;
    const int protocol;
    const std::string referrer;
    const std::string address;
    int64_t fileSize = 0;

    // Must stay declared ahead of session, which receives it during construction.
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::mutex handlerLock;
    DataHandler data;
    RangeHandler range;

    TCurlSession session;
    TP2SStream stream;
    int64_t rangeStart = -1;
    int64_t rangeEnd = -1;
    // End of the last delivered bytes. If range 1000-5000 breaks off with 3000 as this value, the
    // next request starts at 3000.
    int64_t resumeAt = -1;
    bool started = false;
    bool reconnect = false;
    bool bodyChecked = false;

    std::mutex waitLock;
    std::condition_variable wake;
};

void TP2SDownFile::State::Run()
{
    const bool ftp = protocol == wpFtp;
    while (!stop) {
        // A negative rangeStart means no range is in hand.
        if (rangeStart < 0 && !NextRange(0, rangeStart, rangeEnd))
            break;
        stream.Clear();
        started = true;
        reconnect = false;
        bodyChecked = false;
        resumeAt = rangeStart;
        session.Prepare(address, referrer);
        session.SetStartOffset(rangeStart, ftp);
        session.SetBodyHandler([this](const uint8_t* bytes, size_t length) { return OnBody(bytes, length); });
        const int code = session.Perform();
        // Comes before resumeAt is read below, since a block reaching OnBlock can still move it.
        stream.Flush();
        // On reconnect OnBlock has already stored the new range, so it is requested without a
        // pause.
        if (stop || reconnect)
            continue;
        // The connection ended early: go on after what arrived rather than fetch it again.
        if (resumeAt >= rangeEnd)
            rangeStart = -1;
        else
            rangeStart = resumeAt;
        if (code != 0)
            qCInfo(lcUpdater, "web source %d: %s", serial, TCurlSession::ErrorText(code).c_str());
        Pause();
    }
    stop = true;
    ended = true;
}

bool TP2SDownFile::State::BodyStartsAtRange()
{
    if (protocol == wpFtp)
        return true;
    const long code = session.ResponseCode();
    if (code == 206)
        return ContentRangeStart(session.HeaderValue("Content-Range")) == rangeStart;
    // A 200 answer carries the whole file, which fits only a range starting at byte 0.
    return code == 200 && rangeStart == 0;
}

bool TP2SDownFile::State::OnBody(const uint8_t* bytes, size_t length)
{
    if (!bodyChecked) {
        bodyChecked = true;
        // A server that ignores the range sends the file from its start: those bytes belong elsewhere.
        if (!BodyStartsAtRange()) {
            qCWarning(lcUpdater, "web source %d: answer %ld does not start at byte %lld; refused", serial,
                      session.ResponseCode(), static_cast<long long>(rangeStart));
            // resumeAt still equals rangeStart here, so Run asks for the same range again after
            // the pause.
            return false;
        }
    }
    return !stop && stream.Write(bytes, static_cast<int64_t>(length));
}

bool TP2SDownFile::State::OnBlock(const uint8_t* bytes, int64_t length, int64_t position)
{
    // A transfer that is being replaced: the rest of its bytes are not wanted.
    if (!started)
        return true;
    if (stop) {
        session.Abort();
        return false;
    }
    int64_t offset = rangeStart + position;
    // With a range ending at 1000, a block of 300 bytes at 900 yields 100 bytes first. If the next
    // range starts at 1000, the other 200 go round again under the new end.
    while (length > 0) {
        // Nothing past the range is handed over: what lies there may be written already.
        const int64_t take = std::max<int64_t>(0, std::min(length, rangeEnd - offset));
        // A short piece in the middle of the file is a connection that ended early; its block comes again.
        const int64_t whole = offset + take == fileSize ? take : take / kBlockSize * kBlockSize;
        if (whole > 0) {
            Deliver(bytes, whole, offset);
            resumeAt = offset + whole;
        }
        if (offset + take < rangeEnd)
            return true;
        int64_t start = 0;
        int64_t end = 0;
        if (!NextRange(rangeEnd, start, end))
            return false;
        if (start != rangeEnd) {
            rangeStart = start;
            rangeEnd = end;
            started = false;
            reconnect = true;
            return false;
        }
        // rangeStart stays put, because positions in the stream count from where this transfer
        // began.
        rangeEnd = end;
        bytes += take;
        length -= take;
        offset += take;
    }
    return true;
}

bool TP2SDownFile::State::NextRange(int64_t current, int64_t& start, int64_t& end)
{
    std::lock_guard guard(handlerLock);
    // A refusal, an empty range or a start beyond the file ends the whole download, not just this
    // transfer.
    if (!range || !range(current, start, end) || end <= start || start >= fileSize) {
        stop = true;
        return false;
    }
    return true;
}

void TP2SDownFile::State::Deliver(const uint8_t* bytes, int64_t length, int64_t offset)
{
    std::lock_guard guard(handlerLock);
    if (data)
        data(serial, bytes, length, offset);
}

void TP2SDownFile::State::Pause()
{
    std::unique_lock guard(waitLock);
    wake.wait_for(guard, kRetryPause, [this] { return stop.load(); });
}

void TP2SDownFile::State::Retire()
{
    {
        // Setting stop under waitLock keeps the wake-up from falling between Pause's check and its
        // sleep.
        std::lock_guard guard(waitLock);
        stop = true;
    }
    wake.notify_all();
    session.Abort();
    // Waits for a handler call in progress; afterwards none can begin. A handler must therefore
    // not destroy its own TP2SDownFile, as that would lock this mutex twice.
    std::lock_guard guard(handlerLock);
    data = nullptr;
    range = nullptr;
}

TP2SDownFile::TP2SDownFile(std::string referrer, int serial, int protocol, std::string address, DataHandler data,
                           RangeHandler range)
    : m_state(std::make_shared<State>(std::move(referrer), serial, protocol, std::move(address), std::move(data),
                                      std::move(range)))
{
    // The captured pointer keeps State alive for a worker that outlasts this object.
    m_thread = std::make_unique<TThreadEvent>([state = m_state] { state->Run(); });
}

TP2SDownFile::~TP2SDownFile()
{
    m_state->Retire();
    m_thread->Release(std::chrono::milliseconds(50));
}

void TP2SDownFile::SetFileSize(int64_t size)
{
    // Set before Start because the worker reads the size without a lock.
    m_state->fileSize = size;
    m_state->stream.SetSize(size);
    m_thread->Start();
}

int TP2SDownFile::Serial() const
{
    return m_state->serial;
}

bool TP2SDownFile::Stopped() const
{
    return m_state->stop || m_state->ended;
}

} // namespace updater
