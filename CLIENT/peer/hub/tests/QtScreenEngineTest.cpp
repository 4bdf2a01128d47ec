/*
 * Checks the size limit of the screen JPEG, then takes a real screen through the whole path: a
 * sending channel captures a coloured window, SliceRecorder keeps the slices, and a second channel
 * draws them into another window. It needs a running Qt application with a screen.
 */
#include "QtScreenEngine.h"

#include "PlainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Keeps each slice as the peer receives it: header, then the bytes.
class SliceRecorder final : public IScreenShareOwner {
public:
    int SendDataToPeer(DWORD, DWORD, const BYTE* bytes, int length, int frameId, int count, int index) override
    {
        // The fourth header byte, the flags, stays zero, so OnSlice looks for the peer's own entry
        // and not a room's.
        std::vector<BYTE> slice{static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index), 0};
        slice.insert(slice.end(), bytes, bytes + length);
        std::lock_guard lock(mutex);
        slices.push_back(std::move(slice));
        // With one receiver the slices come in index order, so the last index means that the frame
        // is complete.
        if (index + 1 == count)
            frameDone = true;
        changed.notify_all();
        return 1;
    }

    std::vector<std::vector<BYTE>> WaitForFrame()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return frameDone; });
        return slices;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<BYTE>> slices;
    bool frameDone = false;
};

void NoWait(int) {}

} // namespace

TEST(QtScreenEngine, JpegStaysBelowTheLimit)
{
    // Strongly varying pixels compress badly as JPEG, which makes the limit hard to meet.
    QImage noise(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 91) % 256));
    }
    const QByteArray jpeg = ScreenFrameJpeg(noise, SCREEN_FRAME_MAX);
    ASSERT_FALSE(jpeg.isEmpty());
    // Strictly below, because the channel drops a frame of exactly this length.
    EXPECT_LT(jpeg.size(), SCREEN_FRAME_MAX);
    EXPECT_TRUE(ScreenFrameJpeg(noise, 100).isEmpty());
}

TEST(QtScreenEngine, SharedScreenShowsInThePeersWindow)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QColor shared(200, 40, 40);
    // Covers the whole screen, so the middle of the captured picture has this colour.
    PlainWindow source(shared, screen->geometry());
    QCoreApplication::processEvents();

    CQtScreenEngine senderEngine(60000);
    SliceRecorder recorder;
    CScreenShareChannel sender(NoWait);
    sender.SetOwner(&recorder, 0);
    sender.SetEngine(&senderEngine);
    auto share = std::make_unique<ScreenReceiverEntry>();
    share->peerUid = 7;
    share->send = 1;
    sender.AddReceiver(std::move(share));
    ASSERT_TRUE(senderEngine.CaptureNow());
    const auto slices = recorder.WaitForFrame();
    ASSERT_FALSE(slices.empty());

    PlainWindow page(QColor(20, 20, 160), QRect(0, 0, 320, 240));
    CQtScreenEngine receiverEngine(60000);
    CScreenShareChannel receiver(NoWait);
    receiver.SetEngine(&receiverEngine);
    auto show = std::make_unique<ScreenReceiverEntry>();
    // Must equal the peer given to OnSlice below, or the slices find no entry.
    show->peerUid = 100;
    show->window = page.hwnd();
    show->rect = {0, 0, 320, 240};
    show->display = receiver.OpenDisplay(page.hwnd(), show->rect);
    show->frame = std::make_unique<AvFrameAssembler>(SCREEN_BUFFER_SIZE);
    receiver.AddReceiver(std::move(show));
    for (const auto& slice : slices)
        receiver.OnSlice(100, slice.data(), static_cast<int>(slice.size()));
    // Lets pending paints happen before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage seen = page.grab().toImage();
    // The centre of the page. Its own red is 20 against 200, far beyond the tolerance of 24, so a
    // match has to come from the shared frame.
    EXPECT_TRUE(Near(seen.pixelColor(160, 120), shared)) << seen.pixelColor(160, 120).name().toStdString();
    // Both entries go while the engines, windows and recorder they use still exist.
    receiver.RemoveReceiver(0, 100, 0);
    sender.RemoveReceiver(0, 7, 1);
}
