/*
 * Drives whiteboard pages against the real drawing library and an owner window that records what
 * they send. A local drawing goes through OnData, the page's sender thread and queued calls before
 * it reaches the owner as slices, so tests must run the event loop to see it. In the other
 * direction, slices are handed straight to OnReceivedPiece and the result is read as pixels of the
 * board's surface. The library path is global state, set before each test and cleared after it.
 */
#include "WhiteBoardData.h"
#include "WhiteBoardPage.h"

#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the event loop until the condition holds, or returns false once ms has passed. Slices
// arrive as queued calls on this thread, so sleeping alone would never deliver them.
bool Spin(const std::function<bool()>& done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A lasting copy of one WhiteboardPieceRecord. The fields are filled by position in brace lists,
// so their order matters.
struct Slice {
    std::uint32_t uid, length, total, offset;
    Bytes bytes;
};

// The conference or chat window a page reports to.
class OwnerWindow : public QWidget, public IWindowReceiver {
public:
    OwnerWindow() { resize(400, 300); }
    LRESULT OnWindowMessage(UINT msg, WPARAM code, LPARAM lParam) override
    {
        if (msg != WM_CHAT_WHITEBOARD)
            return 0;
        // The code decides what lParam points to: a single character here, a slice record below.
        // It must be tested before the cast.
        if (code == kWhiteboardClosedCode) {
            closedWith = *reinterpret_cast<const char*>(lParam);
            return 0;
        }
        const auto* r = reinterpret_cast<const WhiteboardPieceRecord*>(lParam);
        // The bytes are copied because the page builds the record on its stack and it is gone once
        // this call returns.
        slices.push_back({r->uid, r->length, r->total, r->offset, Bytes(r->bytes, r->bytes + r->length)});
        return 0;
    }
    HWND hwnd() const { return m_registration.hwnd(); }

    std::vector<Slice> slices;
    // Starts at 0, so a space found here later proves that the closing message came.
    char closedWith = 0;

private:
    CWindowRegistration m_registration{*this, *this};
};

class WhiteBoardPageTest : public ::testing::Test {
protected:
    void SetUp() override { SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH); }
    void TearDown() override { SetWhiteBoardLibraryPath({}); }

    // A page with its board, shown inside owner.
    static std::unique_ptr<CWhiteBoardPage> OpenPage(OwnerWindow& owner, std::uint32_t uid)
    {
        auto page = std::make_unique<CWhiteBoardPage>(&owner, owner.hwnd(), uid, QString::fromUtf8("白板"));
        page->setGeometry(0, 0, 400, 300);
        EXPECT_TRUE(page->InitBoard());
        owner.show();
        return page;
    }

    // The library's drawing surface inside a page.
    static QWidget* SurfaceOf(CWhiteBoardPage& page)
    {
        // Depends on the library's widget tree: the page has one direct child, the board, and the
        // second item in that board's layout is the surface. Any other number of children gives
        // null.
        const auto boards = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return boards.size() == 1 ? boards.front()->layout()->itemAt(1)->widget() : nullptr;
    }

    static QRgb PixelAt(CWhiteBoardPage& page, QPoint at) { return SurfaceOf(page)->grab().toImage().pixel(at); }

    static void Deliver(CWhiteBoardPage& to, const std::vector<Slice>& slices)
    {
        for (const Slice& s : slices)
            to.OnReceivedPiece(s.bytes.data(), static_cast<std::int32_t>(s.length), static_cast<std::int32_t>(s.total),
                               static_cast<std::int32_t>(s.offset));
    }

    // A stroke message of about the given size, drawn along y.
    static Bytes StrokeMessage(std::size_t points, std::int16_t y, std::uint32_t colour = 0xFF0000)
    {
        wbdraw::WbMessage m;
        m.colour = colour;
        m.width = 8;
        // x runs from 10 to 309 and then wraps to 10, so 400 points cover the whole line once and
        // its first 100 places twice, while 100 points reach only x = 109.
        for (std::size_t i = 0; i < points; ++i)
            m.points.push_back({static_cast<std::int16_t>(10 + i % 300), y});
        return wbdraw::EncodeWbMessage(m);
    }
};

bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

TEST_F(WhiteBoardPageTest, DrawingsLeaveInSlicesOfSixHundredBytes)
{
    OwnerWindow owner;
    // InitBoard is not called: the ring and the sender start in the constructor, so sending needs
    // no board.
    CWhiteBoardPage page(&owner, owner.hwnd(), 77, QString::fromUtf8("白板-b"));
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> cases{
        {600, {600}},
        {1200, {600, 600}},
        {601, {600, 1}},
        {1, {1}},
    };
    for (const auto& [size, lengths] : cases) {
        owner.slices.clear();
        Bytes drawing(size);
        // The pattern repeats every 256 bytes, which does not divide 600, so swapped or repeated
        // slices would not join into the same drawing.
        for (std::size_t i = 0; i < drawing.size(); ++i)
            drawing[i] = static_cast<std::uint8_t>(i * 7);
        page.OnData(drawing.data(), size);
        // Clang before 16 cannot capture a structured binding in a lambda.
        const std::size_t expected = lengths.size();
        // The wait needs the exact count, which also means the previous case has fully arrived
        // before the next one clears the list.
        ASSERT_TRUE(Spin([&] { return owner.slices.size() == expected; })) << size;
        Bytes joined;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const Slice& s = owner.slices[i];
            EXPECT_EQ(s.uid, 77u);
            EXPECT_EQ(s.length, lengths[i]);
            EXPECT_EQ(s.total, size);
            EXPECT_EQ(s.offset, 600 * i);
            joined.insert(joined.end(), s.bytes.begin(), s.bytes.end());
        }
        EXPECT_EQ(joined, drawing) << size;
    }
    vortest::LogCapture log;
    // Exactly one ring slot, which is already refused: the largest drawing accepted is 61439
    // bytes.
    Bytes tooLarge(61440);
    page.OnData(tooLarge.data(), static_cast<std::uint32_t>(tooLarge.size()));
    EXPECT_FALSE(log.lines("too large").isEmpty());
}

TEST_F(WhiteBoardPageTest, WhatOneMemberDrawsReachesTheOthersBoardThroughTheSlices)
{
    OwnerWindow a, b;
    auto pageA = OpenPage(a, 0);
    auto pageB = OpenPage(b, 0);
    QWidget* surface = SurfaceOf(*pageA);
    ASSERT_NE(surface, nullptr);
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(10, 40));
    // Many small moves make the message longer than one slice, and y stays between 40 and 42, so
    // the wide pen still covers the point sampled at y = 40.
    for (int x = 11; x < 300; ++x)
        QTest::mouseMove(surface, QPoint(x, 40 + (x / 2) % 3));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(300, 40));
    // The drawing is complete when the last slice ends at the total; waiting for just any slice
    // would stop too early.
    ASSERT_TRUE(Spin([&] { return !a.slices.empty() && a.slices.back().offset + a.slices.back().length == a.slices.back().total; }));
    EXPECT_GT(a.slices.size(), 1u);
    Deliver(*pageB, a.slices);
    EXPECT_EQ(qRed(PixelAt(*pageB, {150, 40})), 0) << "the default pen is black";
    EXPECT_LT(qGreen(PixelAt(*pageB, {150, 40})), 60);
    EXPECT_GT(qGreen(PixelAt(*pageB, {150, 120})), 240);
}

TEST_F(WhiteBoardPageTest, SlicesArePutTogetherSafelyAndALostSliceSpoilsOnlyItsMessage)
{
    OwnerWindow owner;
    auto page = OpenPage(owner, 0);
    const auto slicesOf = [](const Bytes& message) {
        std::vector<Slice> out;
        for (std::uint32_t off = 0; off < message.size(); off += 600) {
            const auto len = std::min<std::uint32_t>(600, static_cast<std::uint32_t>(message.size()) - off);
            out.push_back({0, len, static_cast<std::uint32_t>(message.size()), off,
                           Bytes(message.begin() + off, message.begin() + off + len)});
        }
        return out;
    };
    std::vector<Slice> first = slicesOf(StrokeMessage(400, 30));
    ASSERT_EQ(first.size(), 3u);
    // Without the middle slice the byte count stays below the total, so nothing is fed. The next
    // message begins at offset 0, which clears that count.
    first.erase(first.begin() + 1);
    Deliver(*page, first);
    EXPECT_FALSE(IsRed(PixelAt(*page, {100, 30})));
    Deliver(*page, slicesOf(StrokeMessage(400, 80)));
    EXPECT_TRUE(IsRed(PixelAt(*page, {100, 80})));

    // Capture starts here, so only the refusals from the table below are counted.
    vortest::LogCapture log;
    const Bytes third = StrokeMessage(100, 150);
    const std::vector<std::array<std::int32_t, 3>> bad{
        {600, 500, 0},           // longer than its message
        {600, 1000, 500},        // runs past its message
        {600, 200000, 0},        // a message larger than the page puts together
        {0, 600, 0},             // empty
        {600, 1200, -600},       // before the start
    };
    Bytes filler(600, 0xAB);
    for (const auto& [length, total, offset] : bad)
        page->OnReceivedPiece(filler.data(), length, total, offset);
    EXPECT_EQ(log.lines("whiteboard slice refused").size(), static_cast<int>(bad.size()));
    // Length equals total, so this message is fed directly; it shows that the refused slices left
    // the board working.
    page->OnReceivedPiece(third.data(), static_cast<std::int32_t>(third.size()), static_cast<std::int32_t>(third.size()), 0);
    EXPECT_TRUE(IsRed(PixelAt(*page, {50, 150})));
}

TEST_F(WhiteBoardPageTest, ASliceOfAnotherTotalStartsTheMessageAgain)
{
    OwnerWindow owner;
    auto page = OpenPage(owner, 0);
    const Bytes first = StrokeMessage(440, 30);
    const Bytes second = StrokeMessage(290, 80);
    // These sizes make sure that 600 bytes are only part of either message and that the second has
    // a closing slice left.
    ASSERT_GT(first.size(), 1200u);
    ASSERT_GT(second.size(), 600u);
    const auto total = static_cast<std::int32_t>(second.size());
    vortest::LogCapture log;
    // The first message's opening slice and the second's closing one add up to the second's total, but
    // they are never fed as one message.
    page->OnReceivedPiece(first.data(), 600, static_cast<std::int32_t>(first.size()), 0);
    // The changed total sets the count back to 0, so it becomes total - 600. Without that, 600 +
    // (total - 600) would look like a whole message and mixed bytes would reach the board.
    page->OnReceivedPiece(second.data() + 600, total - 600, total, 600);
    EXPECT_TRUE(log.lines("malformed whiteboard message").isEmpty());
    // Offset 0 clears the count again and discards the closing slice already received, which is
    // why it is sent once more below.
    page->OnReceivedPiece(second.data(), 600, total, 0);
    page->OnReceivedPiece(second.data() + 600, total - 600, total, 600);
    EXPECT_TRUE(IsRed(PixelAt(*page, {100, 80})));
    EXPECT_FALSE(IsRed(PixelAt(*page, {100, 30})));
}

TEST_F(WhiteBoardPageTest, WithoutTheLibraryTheUserIsToldAndNothingIsDrawn)
{
    SetWhiteBoardLibraryPath("/nonexistent/libWBDraw.so");
    CScriptedPrompter prompter;
    // The answer must be ready before InitBoard, which shows the message box when loading fails.
    prompter.AnswerMessageBox(IDOK);
    OwnerWindow owner;
    CWhiteBoardPage page(&owner, owner.hwnd(), 0, QString::fromUtf8("白板"));
    EXPECT_FALSE(page.InitBoard());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("Load WBDraw.dll failed !"));
    const Bytes message = StrokeMessage(10, 20);
    // With no board, a received slice and a resize must both return before they reach the library.
    page.OnReceivedPiece(message.data(), static_cast<std::int32_t>(message.size()),
                         static_cast<std::int32_t>(message.size()), 0);
    page.resize(200, 100);
    EXPECT_FALSE(page.HasBoard());
}

TEST_F(WhiteBoardPageTest, ClosingStopsTheSenderAndTellsTheOwner)
{
    OwnerWindow owner;
    auto page = OpenPage(owner, 5);
    const auto started = std::chrono::steady_clock::now();
    page->CloseBoard();
    // An idle sender sleeps in steps of up to 100 ms and closing wakes it, so two seconds is a
    // generous limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(owner.closedWith, ' ');
    EXPECT_FALSE(page->HasBoard());
    Bytes drawing(100, 1);
    // The drawing may still enter the ring, but the sender thread has ended, so nothing takes it
    // out.
    page->OnData(drawing.data(), 100);
    QApplication::processEvents();
    EXPECT_TRUE(owner.slices.empty());
}

} // namespace
