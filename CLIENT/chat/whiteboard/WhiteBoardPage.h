#pragma once

#include "WhiteBoardApi.h"
#include "WindowTable.h"

#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PacketRing;

// Sent to the owner window: code 11 with a WhiteboardPieceRecord* for each slice of a local drawing,
// code 12 with a pointer to one space when the page closes.
constexpr UINT WM_CHAT_WHITEBOARD = 0x469;
constexpr WPARAM kWhiteboardPieceCode = 11;
constexpr WPARAM kWhiteboardClosedCode = 12;
constexpr std::uint32_t kWhiteboardSliceSize = 600;

struct WhiteboardPieceRecord {
    std::uint32_t uid = 0;
    std::uint32_t length = 0;
    std::uint32_t total = 0;
    std::uint32_t offset = 0;
    std::uint8_t bytes[kWhiteboardSliceSize] = {};
};

// Where the page loads the whiteboard library from; the program folder's copy when empty (tests).
void SetWhiteBoardLibraryPath(const std::string& path);

// A page hosting one whiteboard of the whiteboard library: the room's (uid 0) or a private one with a
// member. Local drawings queue in a ring that the page's sender thread cuts into slices for the owner
// window; slices from the others are put together again and fed to the board whole.
class CWhiteBoardPage : public QWidget, public IWindowReceiver, public IWhiteBoardSink {
public:
    CWhiteBoardPage(QWidget* parent, HWND owner, std::uint32_t uid, const QString& title);
    ~CWhiteBoardPage() override;

    // Loads the library and makes the board; false (after telling the user) when that fails.
    bool InitBoard();
    // Stops the sender, tells the owner (code 12) and gives the board back to the library.
    void CloseBoard();
    // The library reports a local drawing: queued for the sender thread.
    void OnData(const std::uint8_t* data, std::uint32_t length) override;
    // One received slice of another member's drawing.
    void OnReceivedPiece(const std::uint8_t* bytes, std::int32_t length, std::int32_t total, std::int32_t offset);
    // What the local user drew that the board still shows, one drawing message each; empty without a board.
    std::vector<std::vector<std::uint8_t>> OwnDrawing() const;

    std::uint32_t Uid() const { return m_uid; }
    const QString& Title() const { return m_title; }
    bool HasBoard() const { return m_handle != 0; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ModuleCloser {
        void operator()(void* module) const;
    };
    struct RingFree {
        void operator()(PacketRing* ring) const;
    };

    void SenderLoop();
    bool Stopping() const;
    // Waits up to ms, less when the page closes.
    void Pause(int ms);
    void HandOver(const std::vector<std::uint8_t>& slice, std::uint32_t total, std::uint32_t offset);
    void StopSender();
    void ReleaseBoard();
    void Feed(const std::uint8_t* data, std::uint32_t length);

    CWindowRegistration m_registration{*this, *this};
    const HWND m_owner;
    const std::uint32_t m_uid;
    const QString m_title;
    std::unique_ptr<void, ModuleCloser> m_module;
    IWhiteBoard* m_api = nullptr;
    std::uint32_t m_handle = 0;
    bool m_ready = false;
    bool m_closed = false;
    std::unique_ptr<PacketRing, RingFree> m_ring;
    std::vector<std::uint8_t> m_assembly;
    std::uint32_t m_assembled = 0;
    std::uint32_t m_assemblyTotal = 0;
    std::atomic<bool> m_closing{false};
    std::mutex m_pauseLock;
    std::condition_variable m_pauseWake;
    std::thread m_sender;
};
