/*
 * Tests the whiteboard at three levels: the message format alone, a canvas driven directly with
 * mouse events and messages, and the built library loaded with dlopen and used through
 * IWhiteBoard. The library tests carry messages between boards by hand, from a Collector attached
 * to one board into Feed of another, and judge the result by the pixels of the drawing surface.
 * The loaded library and its single board table outlive each test, so those tests destroy the
 * boards they make.
 */
#include "WhiteBoardApi.h"
#include "WhiteBoardCanvas.h"
#include "WhiteBoardData.h"
#include "WindowReceiver.h"
#include "WindowTable.h"

#include "TestSupport.h"

#include <QLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

using namespace wbdraw;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The kind is left at its default, which is Stroke.
WbMessage Stroke(std::uint32_t colour, std::uint8_t width, std::vector<WbPoint> points)
{
    WbMessage m;
    m.colour = colour;
    m.width = width;
    m.points = std::move(points);
    return m;
}

TEST(WhiteBoardDataTest, StrokesAndClearsComeBackAsWritten)
{
    WbMessage clear;
    clear.kind = WbKind::Clear;
    // Covers the edges of each field: width 1 and 32, the largest colour, both ends of the int16
    // range, and a full stroke of 4096 points, which takes 4 + 7 + 4 * 4096 = 16395 bytes.
    const std::vector<WbMessage> cases{
        Stroke(0x123456, 1, {{0, 0}}),
        Stroke(0xFFFFFF, 32, {{-5, 7}, {32767, -32768}, {100, 200}}),
        Stroke(0, 4, std::vector<WbPoint>(kMaxStrokePoints, WbPoint{3, 4})),
        clear,
    };
    for (const WbMessage& message : cases) {
        const Bytes bytes = EncodeWbMessage(message);
        ASSERT_FALSE(bytes.empty());
        const auto back = DecodeWbMessage(bytes.data(), bytes.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, message);
    }
}

TEST(WhiteBoardDataTest, MessagesThatDoNotHoldTogetherAreRefused)
{
    // 19 bytes: header at 0 to 3, colour at 4 to 7, width at 8, point count at 9 and 10, points
    // from 11. The offsets passed to changed below rely on this layout.
    const Bytes good = EncodeWbMessage(Stroke(0xFF0000, 4, {{1, 2}, {3, 4}}));
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Each case breaks one rule of a valid message. Setting byte 7 to 1 makes the colour
    // 0x01FF0000, and a count of 3 would need 23 bytes where only 19 are there.
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 4)},
        {"bad magic", changed(0, 'X')},
        {"other version", changed(2, 2)},
        {"unknown kind", changed(3, 9)},
        {"colour above 24 bits", changed(7, 1)},
        {"width 0", changed(8, 0)},
        {"width 33", changed(8, 33)},
        {"no points", changed(9, 0)},
        {"one point too many", changed(9, 3)},
        {"a byte short", Bytes(good.begin(), good.end() - 1)},
        {"a byte over", [&] { Bytes b = good; b.push_back(0); return b; }()},
        {"clear with a tail", Bytes{'W', 'B', 1, 2, 0}},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(DecodeWbMessage(bytes.data(), bytes.size())) << name;
    // The encoder refuses the same limits by returning nothing.
    EXPECT_TRUE(EncodeWbMessage(Stroke(0, 2, {})).empty());
    EXPECT_TRUE(EncodeWbMessage(Stroke(0, 2, std::vector<WbPoint>(kMaxStrokePoints + 1))).empty());
    EXPECT_TRUE(EncodeWbMessage(Stroke(0, 0, {{1, 1}})).empty());
}

TEST(WhiteBoardCanvasTest, ALongStrokeLeavesInMessagesThatJoin)
{
    QWidget host;
    host.resize(400, 300);
    auto* canvas = new WhiteBoardCanvas(&host);
    canvas->resize(400, 300);
    std::vector<Bytes> sent;
    canvas->SetReport([&](const Bytes& b) { sent.push_back(b); });
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(0, 0));
    // Each move differs from the one before, since AddPoint drops a repeated position and the
    // count below would then be short.
    for (int i = 1; i < 5000; ++i)
        QTest::mouseMove(canvas, QPoint(i % 400, i / 400));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(399, 299));
    ASSERT_EQ(sent.size(), 2u);
    const auto first = DecodeWbMessage(sent[0].data(), sent[0].size());
    const auto second = DecodeWbMessage(sent[1].data(), sent[1].size());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->points.size(), kMaxStrokePoints);
    EXPECT_EQ(second->points.front(), first->points.back());
    // The press and 4999 moves give 5000 points and the release one more; the point where the
    // messages join is counted twice. That is 4096 in the first and 906 in the second.
    EXPECT_EQ(first->points.size() + second->points.size(), 5000u + 1u + 1u);
}

TEST(WhiteBoardCanvasTest, ABoardFedWhileHiddenShowsEverythingAndAFloodStopsAtItsLimit)
{
    QWidget host;
    host.resize(200, 100);
    auto* canvas = new WhiteBoardCanvas(&host);
    canvas->setGeometry(0, 0, 200, 100);
    // Qt holds back a hidden widget's resize event, so there is no picture to draw on yet. The
    // stroke is only kept, and appears once showing the host delivers the event.
    canvas->Apply(Stroke(0xFF0000, 8, {{10, 50}, {190, 50}}));
    host.show();
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(qRed(shown.pixel(100, 50)), 255);
    // Green tells red from white paper, where red is 255 as well.
    EXPECT_LT(qGreen(shown.pixel(100, 50)), 80);

    vortest::LogCapture log;
    const WbMessage full = Stroke(0, 1, std::vector<WbPoint>(kMaxStrokePoints, WbPoint{1, 1}));
    host.hide();
    // The second condition ends the loop if the limit should ever stop working.
    while (log.lines("the board is full").isEmpty() && canvas->PointCount() < 3'000'000)
        canvas->Apply(full);
    EXPECT_LE(canvas->PointCount(), 2'000'000u);
    // 488 full strokes and the 2 points from before make 1,998,850; another would make 2,002,946
    // and is refused. The total therefore stops less than one stroke below the limit.
    EXPECT_GT(canvas->PointCount(), 2'000'000u - kMaxStrokePoints);
    WbMessage clear;
    clear.kind = WbKind::Clear;
    canvas->Apply(clear);
    EXPECT_EQ(canvas->PointCount(), 0u);
    // A cleared board accepts strokes again, so being full is not a lasting state.
    canvas->Apply(full);
    EXPECT_EQ(canvas->PointCount(), kMaxStrokePoints);
}

// A window in the table of live windows, as the conference page is.
class HostWindow : public QWidget, public IWindowReceiver {
public:
    HostWindow() { resize(320, 240); }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    HWND hwnd() const { return m_registration.hwnd(); }

private:
    // As a member it is built after the QWidget base it refers to and destroyed before it.
    CWindowRegistration m_registration{*this, *this};
};

class Collector : public IWhiteBoardSink {
public:
    // Copies the bytes, because the canvas frees its buffer once the call returns.
    void OnData(const std::uint8_t* data, std::uint32_t length) override { messages.emplace_back(data, data + length); }
    std::vector<Bytes> messages;
};

// The library as the program loads it: by file name, through its one export.
class WhiteBoardLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NODELETE keeps the library mapped after dlclose, so the next test meets the same
        // library object and its handles go on counting.
        m_module = dlopen(WBDRAW_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(m_module, nullptr) << dlerror();
        const auto get = reinterpret_cast<PFN_GetWBInterface>(dlsym(m_module, kGetWBInterfaceExport));
        ASSERT_NE(get, nullptr);
        api = get();
        ASSERT_NE(api, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp failed, and then there may be no module to close.
        if (m_module)
            dlclose(m_module);
    }

    // The board the library made in host, and its drawing surface.
    static QWidget* BoardOf(HostWindow& host)
    {
        // Direct children only, since the board's buttons and canvas are widgets under host too.
        // Null unless there is exactly one board, which is also how a test sees that a board is
        // gone.
        const auto boards = host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return boards.size() == 1 ? boards.front() : nullptr;
    }

    // Item 0 of the view's column is the button row and item 1 the canvas; a change to that layout
    // has to be followed here.
    static QWidget* SurfaceOf(QWidget* board) { return board->layout()->itemAt(1)->widget(); }

    // Colour buttons have no text and are found by accessible name, the width and clear buttons by
    // their text.
    static QToolButton* Button(QWidget* board, const QString& name)
    {
        for (QToolButton* b : board->findChildren<QToolButton*>()) {
            if (b->accessibleName() == name || b->text() == name)
                return b;
        }
        return nullptr;
    }

    // grab renders the widget on the spot, so no test has to wait for a repaint.
    static QRgb PixelAt(QWidget* surface, QPoint at) { return surface->grab().toImage().pixel(at); }

    IWhiteBoard* api = nullptr;

private:
    void* m_module = nullptr;
};

// The margins allow for blending by antialiased drawing.
bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

bool IsPaper(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

TEST_F(WhiteBoardLibraryTest, WhatOneMemberDrawsAppearsOnTheOthersBoardAndAClearEmptiesBoth)
{
    HostWindow a, b;
    const std::uint32_t ha = api->Create(a.hwnd(), {0, 0, 318, 238});
    const std::uint32_t hb = api->Create(b.hwnd(), {0, 0, 318, 238});
    ASSERT_NE(ha, 0u);
    ASSERT_NE(hb, 0u);
    Collector fromA;
    // Only board A gets a sink; what reaches B is what the test feeds it.
    api->Attach(ha, &fromA);
    a.show();
    b.show();
    QWidget* boardA = BoardOf(a);
    QWidget* boardB = BoardOf(b);
    ASSERT_TRUE(boardA && boardB);
    EXPECT_EQ(boardA->geometry(), QRect(0, 0, 318, 238));

    QTest::mouseClick(Button(boardA, QString::fromUtf8("红色")), Qt::LeftButton);
    QTest::mouseClick(Button(boardA, QString::fromUtf8("粗")), Qt::LeftButton);
    QWidget* surfaceA = SurfaceOf(boardA);
    QTest::mousePress(surfaceA, Qt::LeftButton, {}, QPoint(10, 40));
    QTest::mouseMove(surfaceA, QPoint(60, 40));
    QTest::mouseRelease(surfaceA, Qt::LeftButton, {}, QPoint(110, 40));
    // Press, move and release make one stroke of three points, which leaves as a single message on
    // release.
    ASSERT_EQ(fromA.messages.size(), 1u);
    EXPECT_TRUE(IsRed(PixelAt(surfaceA, {50, 40})));

    QWidget* surfaceB = SurfaceOf(boardB);
    EXPECT_TRUE(IsPaper(PixelAt(surfaceB, {50, 40})));
    for (const Bytes& m : fromA.messages)
        api->Feed(hb, m.data(), static_cast<std::uint32_t>(m.size()));
    // One probe on each segment, x 35 between 10 and 60 and x 85 between 60 and 110. The third
    // lies 40 pixels below a line only 8 wide, so it must still be paper.
    EXPECT_TRUE(IsRed(PixelAt(surfaceB, {35, 40})));
    EXPECT_TRUE(IsRed(PixelAt(surfaceB, {85, 40})));
    EXPECT_TRUE(IsPaper(PixelAt(surfaceB, {85, 80})));

    QTest::mouseClick(Button(boardA, QString::fromUtf8("清除")), Qt::LeftButton);
    ASSERT_EQ(fromA.messages.size(), 2u);
    EXPECT_TRUE(IsPaper(PixelAt(surfaceA, {50, 40})));
    api->Feed(hb, fromA.messages[1].data(), static_cast<std::uint32_t>(fromA.messages[1].size()));
    EXPECT_TRUE(IsPaper(PixelAt(surfaceB, {50, 40})));

    // The library still holds a pointer to fromA, which goes out of scope before the windows do,
    // so the boards are destroyed first.
    api->Destroy(ha);
    api->Destroy(hb);
    EXPECT_EQ(BoardOf(a), nullptr);
}

// What a member who comes later is handed: the user's own strokes the board still shows, as they were reported,
// without the others' strokes and without what a clear took away.
TEST_F(WhiteBoardLibraryTest, TheOwnDrawingIsWhatTheUserDrewSinceTheLastClear)
{
    HostWindow a;
    const std::uint32_t ha = api->Create(a.hwnd(), {0, 0, 318, 238});
    ASSERT_NE(ha, 0u);
    Collector fromA;
    api->Attach(ha, &fromA);
    a.show();
    QWidget* surface = SurfaceOf(BoardOf(a));
    const auto drag = [&](int y) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(10, y));
        QTest::mouseMove(surface, QPoint(60, y));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(110, y));
    };
    // A fresh collector for each call, so the result is the drawing at that moment and not a
    // running total.
    const auto own = [&] {
        Collector drawing;
        api->ReportOwnDrawing(ha, &drawing);
        return drawing.messages;
    };
    drag(40);
    // Fed between two own strokes, to show that a foreign one is neither reported nor counted as
    // own, and that the order of the own ones is kept.
    const Bytes other = EncodeWbMessage(Stroke(0x00FF00, 3, {{5, 5}, {50, 50}}));
    api->Feed(ha, other.data(), static_cast<std::uint32_t>(other.size()));
    drag(80);
    ASSERT_EQ(fromA.messages.size(), 2u);
    EXPECT_EQ(own(), fromA.messages);

    WbMessage clear;
    clear.kind = WbKind::Clear;
    const Bytes cleared = EncodeWbMessage(clear);
    api->Feed(ha, cleared.data(), static_cast<std::uint32_t>(cleared.size()));
    EXPECT_TRUE(own().empty()) << "another member's clear takes the own strokes away too";
    drag(120);
    ASSERT_EQ(fromA.messages.size(), 3u);
    // Only the stroke drawn after the clear is left, byte for byte as it was reported.
    EXPECT_EQ(own(), std::vector<Bytes>{fromA.messages.back()});
    api->Destroy(ha);
}

TEST_F(WhiteBoardLibraryTest, MalformedMessagesAndGoneWindowsChangeNothing)
{
    vortest::LogCapture log;
    // No window stands behind handle 0, so no board is made.
    EXPECT_EQ(api->Create(0, {0, 0, 10, 10}), 0u);
    EXPECT_FALSE(log.lines("is not a live window").isEmpty());

    HostWindow b;
    const std::uint32_t hb = api->Create(b.hwnd(), {0, 0, 200, 100});
    b.show();
    QWidget* surface = SurfaceOf(BoardOf(b));
    Bytes stroke = EncodeWbMessage(Stroke(0xFF0000, 8, {{10, 30}, {150, 30}}));
    // 18 bytes where the point count calls for 19.
    stroke.pop_back();
    api->Feed(hb, stroke.data(), static_cast<std::uint32_t>(stroke.size()));
    api->Feed(hb, nullptr, 0);
    // The short message and the null one are each logged once.
    EXPECT_EQ(log.lines("malformed whiteboard message").size(), 2);
    EXPECT_TRUE(IsPaper(PixelAt(surface, {80, 30})));

    api->Resize(hb, {0, 0, 120, 90});
    EXPECT_EQ(BoardOf(b)->size(), QSize(120, 90));

    // The window deletes its board on leaving the block, while the library still knows the handle.
    std::uint32_t orphan = 0;
    {
        HostWindow gone;
        orphan = api->Create(gone.hwnd(), {0, 0, 50, 50});
        ASSERT_NE(orphan, 0u);
    }
    const Bytes good = EncodeWbMessage(Stroke(0xFF0000, 8, {{10, 30}}));
    // Feed, Resize and Attach find an entry without a view, log a warning and do nothing.
    api->Feed(orphan, good.data(), static_cast<std::uint32_t>(good.size()));
    api->Resize(orphan, {0, 0, 60, 60});
    Collector sink;
    api->Attach(orphan, &sink);
    api->Destroy(orphan);
    // The first Destroy removes the leftover entry and the second finds none; neither logs, so the
    // warnings checked below come from the three calls before.
    api->Destroy(orphan);
    EXPECT_FALSE(log.lines("no whiteboard with handle").isEmpty());
    api->Destroy(hb);
}

} // namespace
