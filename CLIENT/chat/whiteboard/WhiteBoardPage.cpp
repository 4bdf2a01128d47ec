/*
 * Hosts a board from a library loaded at run time and carries drawings both ways between it and
 * the owner window. Local drawings enter a ring in OnData; SenderLoop takes them out on its own
 * thread, cuts them up and queues HandOver calls back to the page's thread, which passes them to
 * the owner. Received slices are gathered in one buffer and fed to the board when their byte count
 * matches the total. On closing, the sender must stop before the board is released.
 */
#include "WhiteBoardPage.h"

#include "AppFolder.h"
#include "MessageBoxes.h"
#include "PacketRing.h"
#include "SessionState.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcWhiteBoardPage, "vorlan.chat.whiteboard")

namespace {

constexpr int kRingSlots = 5;
constexpr int kRingSlotSize = 61440;
constexpr std::size_t kAssemblySize = 102400;

std::string& LibraryPathOverride()
{
    static std::string path;
    return path;
}

} // namespace

void SetWhiteBoardLibraryPath(const std::string& path)
{
    LibraryPathOverride() = path;
}

// The module is opened with RTLD_NODELETE, so dlclose gives up the reference but leaves the code
// mapped.
void CWhiteBoardPage::ModuleCloser::operator()(void* module) const
{
    if (module)
        dlclose(module);
}

void CWhiteBoardPage::RingFree::operator()(PacketRing* ring) const
{
    PacketRingFree(ring);
}

CWhiteBoardPage::CWhiteBoardPage(QWidget* parent, HWND owner, std::uint32_t uid, const QString& title)
    : QWidget(parent), m_owner(owner), m_uid(uid), m_title(title), m_assembly(kAssemblySize)
{
    PacketRing* ring = nullptr;
    if (PacketRingCreate(&ring, kRingSlots, kRingSlotSize))
        m_ring.reset(ring);
    // Started last, since the loop uses the ring and the pause members at once.
    m_sender = std::thread([this] { SenderLoop(); });
}

// Both steps do nothing harmful after CloseBoard. The join is essential: destroying a joinable
// std::thread ends the program. The owner gets no closing message this way.
CWhiteBoardPage::~CWhiteBoardPage()
{
    StopSender();
    ReleaseBoard();
}

bool CWhiteBoardPage::InitBoard()
{
    m_ready = true;
    const std::string path =
        LibraryPathOverride().empty() ? GetProgramFolder() + kWhiteBoardLibraryFile : LibraryPathOverride();
    // Kept loaded for good: Qt holds pointers into a library that made widgets.
    m_module.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!m_module) {
        // dlerror clears its text when read, so it is called once and kept.
        const char* why = dlerror();
        qCWarning(lcWhiteBoardPage) << "cannot load" << path.c_str() << (why ? why : "");
        MainMessageBoxText(QStringLiteral("Load WBDraw.dll failed !"));
        return false;
    }
    const auto entry = reinterpret_cast<PFN_GetWBInterface>(dlsym(m_module.get(), kGetWBInterfaceExport));
    m_api = entry ? entry() : nullptr;
    if (!m_api) {
        MainMessageBoxText(QStringLiteral("load function error !"));
        return false;
    }
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize()
                                                          : QSize(800, 600);
    // The board is made at nearly screen size, 798 by 598 if there is no screen, and then fitted
    // to the page.
    m_handle = m_api->Create(GetSafeHwnd(), {0, 0, screen.width() - 2, screen.height() - 2});
    if (!m_handle)
        return false;
    m_api->Attach(m_handle, this);
    m_api->Resize(m_handle, {0, 0, width(), height()});
    return true;
}

void CWhiteBoardPage::CloseBoard()
{
    if (m_closed)
        return;
    // Once m_closing is set, HandOver drops slices still queued, so none follows the closing
    // message.
    StopSender();
    static const char space = ' ';
    SendMessage(m_owner, WM_CHAT_WHITEBOARD, kWhiteboardClosedCode, reinterpret_cast<LPARAM>(&space));
    ReleaseBoard();
}

void CWhiteBoardPage::StopSender()
{
    {
        // The flag is set under the lock that Pause waits with; otherwise the wake-up could fall
        // between its check and its sleep and be missed.
        std::lock_guard guard(m_pauseLock);
        m_closing = true;
    }
    m_pauseWake.notify_all();
    if (m_sender.joinable())
        m_sender.join();
}

void CWhiteBoardPage::ReleaseBoard()
{
    m_closed = true;
    // Destroy runs library code, so it comes before the pointers are cleared and the module is let
    // go. The cleared handle makes a second call skip it.
    if (m_api && m_handle)
        m_api->Destroy(m_handle);
    m_handle = 0;
    m_api = nullptr;
    m_module.reset();
}

void CWhiteBoardPage::resizeEvent(QResizeEvent*)
{
    // Resizes can also arrive before InitBoard or after the board is released.
    if (m_ready && m_api && m_handle)
        m_api->Resize(m_handle, {0, 0, width(), height()});
}

LRESULT CWhiteBoardPage::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CWhiteBoardPage::OnData(const std::uint8_t* data, std::uint32_t length)
{
    if (!data || length == 0 || length >= kRingSlotSize) {
        qCWarning(lcWhiteBoardPage) << "a drawing of" << length << "bytes is too large to send";
        return;
    }
    PacketRingRecord record;
    record.used = 1;
    record.length = static_cast<int>(length);
    record.data = const_cast<char*>(reinterpret_cast<const char*>(data));
    if (!PacketRingPut(m_ring.get(), &record))
        qCWarning(lcWhiteBoardPage) << "the whiteboard send queue is full: a drawing is not sent";
}

bool CWhiteBoardPage::Stopping() const
{
    return m_closing || g_bQuitting;
}

void CWhiteBoardPage::Pause(int ms)
{
    std::unique_lock guard(m_pauseLock);
    // Only m_closing ends the wait early; a program quit is noticed by Stopping once the time is
    // up.
    m_pauseWake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_closing.load(); });
}

void CWhiteBoardPage::SenderLoop()
{
    std::vector<char> buffer(kRingSlotSize);
    while (!Stopping()) {
        PacketRingRecord record;
        record.data = buffer.data();
        if (!PacketRingGet(m_ring.get(), &record) || record.length <= 0) {
            Pause(100);
            continue;
        }
        const auto total = static_cast<std::uint32_t>(record.length);
        // Rounds up: 600 bytes give 1199 / 600 = 1 slice, 601 give 1200 / 600 = 2.
        const std::uint32_t slices = (total + kWhiteboardSliceSize - 1) / kWhiteboardSliceSize;
        for (std::uint32_t i = 0; i < slices && !Stopping(); ++i) {
            const std::uint32_t offset = i * kWhiteboardSliceSize;
            const auto* from = reinterpret_cast<const std::uint8_t*>(buffer.data()) + offset;
            // Each call carries its own copy, because the buffer may hold the next drawing before
            // the call runs.
            std::vector<std::uint8_t> slice(from, from + std::min(kWhiteboardSliceSize, total - offset));
            // The owner sends on the user-interface thread; a page gone by then drops the call.
            QMetaObject::invokeMethod(
                this, [this, slice = std::move(slice), total, offset] { HandOver(slice, total, offset); },
                Qt::QueuedConnection);
            if (i + 1 < slices)
                Pause(5);
        }
        // Paces the output: a drawing of two slices takes about 5 + 100 + 20 = 125 ms before the
        // next is fetched.
        if (slices > 1)
            Pause(100);
        Pause(20);
    }
}

void CWhiteBoardPage::HandOver(const std::vector<std::uint8_t>& slice, std::uint32_t total, std::uint32_t offset)
{
    if (m_closing)
        return;
    // The record lives only during SendMessage, so the owner must copy what it keeps. A slice is
    // at most kWhiteboardSliceSize bytes and fits.
    WhiteboardPieceRecord record;
    record.uid = m_uid;
    record.length = static_cast<std::uint32_t>(slice.size());
    record.total = total;
    record.offset = offset;
    std::memcpy(record.bytes, slice.data(), slice.size());
    SendMessage(m_owner, WM_CHAT_WHITEBOARD, kWhiteboardPieceCode, reinterpret_cast<LPARAM>(&record));
}

void CWhiteBoardPage::OnReceivedPiece(const std::uint8_t* bytes, std::int32_t length, std::int32_t total,
                                      std::int32_t offset)
{
    if (m_closing || !m_api || !m_handle)
        return;
    // Keeps the copy below inside the buffer. Comparing offset with total - length, after length
    // is known not to exceed total, avoids an overflow that offset + length could cause.
    if (!bytes || length <= 0 || total <= 0 || offset < 0 || static_cast<std::size_t>(total) > kAssemblySize
        || length > total || offset > total - length) {
        qCWarning(lcWhiteBoardPage) << "whiteboard slice refused: length" << length << "total" << total << "offset"
                                    << offset;
        return;
    }
    // A message in one slice needs no assembly, and any half-gathered one is abandoned.
    if (length == total) {
        m_assembled = 0;
        Feed(bytes, static_cast<std::uint32_t>(length));
        return;
    }
    // No message number travels: a slice at offset 0 starts a new message, so one lost slice spoils only
    // its own message.
    // A slice of another total belongs to another message: the assembly starts again.
    if (offset == 0 || static_cast<std::uint32_t>(total) != m_assemblyTotal)
        m_assembled = 0;
    m_assemblyTotal = static_cast<std::uint32_t>(total);
    // Each slice goes to its own offset, so later ones may come in any order after the one at
    // offset 0.
    std::memcpy(m_assembly.data() + offset, bytes, static_cast<std::size_t>(length));
    m_assembled += static_cast<std::uint32_t>(length);
    if (m_assembled < static_cast<std::uint32_t>(total))
        return;
    // The count can overshoot: with a total of 1300, slices at 0, 600 and 600 again add up to
    // 1800, and the message is dropped.
    const bool whole = m_assembled == static_cast<std::uint32_t>(total);
    m_assembled = 0;
    if (whole)
        Feed(m_assembly.data(), static_cast<std::uint32_t>(total));
    else
        qCWarning(lcWhiteBoardPage) << "whiteboard slices of different messages mixed: dropped";
}

namespace {

// Copies each reported message, so the result does not depend on how long the library keeps its
// data.
class DrawingCollector final : public IWhiteBoardSink {
public:
    void OnData(const std::uint8_t* data, std::uint32_t length) override { messages.emplace_back(data, data + length); }
    std::vector<std::vector<std::uint8_t>> messages;
};

} // namespace

std::vector<std::vector<std::uint8_t>> CWhiteBoardPage::OwnDrawing() const
{
    if (m_closed || !m_api || !m_handle)
        return {};
    DrawingCollector collector;
    m_api->ReportOwnDrawing(m_handle, &collector);
    // A member of a local is not moved by a plain return, so the move is written out.
    return std::move(collector.messages);
}

// The caller must have checked that the board exists, as OnReceivedPiece does first.
void CWhiteBoardPage::Feed(const std::uint8_t* data, std::uint32_t length)
{
    m_api->Feed(m_handle, data, length);
}
