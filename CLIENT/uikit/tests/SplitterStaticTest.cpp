/*
 * Drags a splitter bar with mouse events and checks where it stops, what it reports and how
 * neighbouring panes are resized. The fixture places a horizontal bar in a window and names a
 * registered owner as the receiver of its notifications. A drag presses on the bar, moves,
 * optionally runs a callback, and releases; the owner collects the reported distance, and the
 * bar's own geometry is read afterwards. Limits are set before a drag and stay as they are until
 * they are set again.
 */
#include "SplitterStatic.h"

#include "WindowTable.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Receives the bar's messages through the window table and keeps the distance of each move, oldest
// first, so back() is the latest drag.
class SplitterOwner : public IWindowReceiver {
public:
    SplitterOwner() : m_registration(*this, m_object) {}

    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // lParam carries a pointer to the notification. The distance is copied out and the pointer
        // is not kept.
        if (msg == WM_NOTIFY) {
            const auto* n = reinterpret_cast<const SplitterNotify*>(lParam);
            EXPECT_EQ(static_cast<int>(wParam), n->hdr.idFrom);
            EXPECT_EQ(n->hdr.code, CSplitterStatic::kNotifyMoved);
            deltas.push_back(n->nDelta);
        }
        return 0;
    }

    std::vector<int> deltas;

private:
    // Must stay above m_registration: members are initialised in the order of declaration, and the
    // registration is built from this object.
    QObject m_object;
    CWindowRegistration m_registration;
};

class SplitterStaticTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(300, 400);
        m_bar = new CSplitterStatic;
        ASSERT_TRUE(m_bar->Create(QRect(10, 200, 280, 8), &m_window, 1129, m_owner.hwnd()));
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Presses on the bar, moves to the point of the window and lets go there.
    void Drag(const QPoint& to, const std::function<void()>& whileDragging = {})
    {
        // Presses at (15, 200) of the window, on the top row of the bar that stands at (10, 200).
        QTest::mousePress(m_bar, Qt::LeftButton, {}, QPoint(5, 0));
        const QPoint local = m_bar->mapFrom(&m_window, to);
        // A move has no button of its own, so the first button argument is NoButton, while the
        // second says that the left one is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(m_window.mapToGlobal(to)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_bar, &move);
        // The callback runs between move and release, the one time at which the tracking line can
        // be seen.
        if (whileDragging)
            whileDragging();
        QTest::mouseRelease(m_bar, Qt::LeftButton, {}, local);
    }

    // Declared before the window, so it is destroyed after it and its handle outlives the window
    // and the bar in it.
    SplitterOwner m_owner;
    QWidget m_window;
    CSplitterStatic* m_bar = nullptr;
};

TEST_F(SplitterStaticTest, CreateCutsTheBarTo3PixelsAcross)
{
    EXPECT_FALSE(m_bar->IsVertical());
    EXPECT_EQ(m_bar->geometry(), QRect(10, 200, 280, 3));
    // The longer side decides the direction: 20 by 300 is upright, so the width is cut to 3 and
    // the height stays.
    CSplitterStatic upright;
    ASSERT_TRUE(upright.Create(QRect(100, 10, 20, 300), &m_window, 1130));
    EXPECT_TRUE(upright.IsVertical());
    EXPECT_EQ(upright.geometry(), QRect(100, 10, 3, 300));
    EXPECT_FALSE(CSplitterStatic().Create(QRect(0, 0, 5, 5), nullptr, 1));
}

TEST_F(SplitterStaticTest, RightAfterCreateTheBarCannotMove)
{
    // The limits are positions of the bar's middle row: top 200 and 3 pixels thick gives 201. Both
    // limits are equal here, so the drag to 260 is held at a distance of 0.
    EXPECT_EQ(m_bar->RangeMin(), 201);
    EXPECT_EQ(m_bar->RangeMax(), 201);
    QSignalSpy moved(m_bar, &CSplitterStatic::Moved);
    Drag(QPoint(50, 260));
    EXPECT_EQ(m_bar->geometry().top(), 200);
    EXPECT_EQ(m_owner.deltas, std::vector<int>{0}) << "a drag that ends where it began still reports";
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);
}

TEST_F(SplitterStaticTest, TheRangeCountsFromWhereTheBarStandsAtTheCall)
{
    m_bar->SetRange(100, 20);
    // Counted from the middle row at 201: 201 - 100 = 101 and 201 + 20 = 221. A bar stopped at 221
    // has its top at 220.
    EXPECT_EQ(m_bar->RangeMin(), 101);
    EXPECT_EQ(m_bar->RangeMax(), 221);
    Drag(QPoint(50, 380));
    EXPECT_EQ(m_owner.deltas.back(), 20) << "stopped 20 pixels below";
    EXPECT_EQ(m_bar->geometry().top(), 220) << "the bar moves itself";

    // Not yet set again around the new place: the old limits still hold.
    Drag(QPoint(50, 10));
    // From the middle row at 221 up to the old limit 101 is -120, although the mouse went on to
    // 10.
    EXPECT_EQ(m_owner.deltas.back(), -120);
    EXPECT_EQ(m_bar->geometry().top(), 100);
    m_bar->SetRange(100, 20);
    Drag(QPoint(50, 0));
    // The new range around 101 starts at 1, so the drag to 0 stops one pixel earlier, at -100.
    EXPECT_EQ(m_owner.deltas.back(), -100);
    // With a third argument the range counts from that position instead of the bar's: 300 - 5 =
    // 295.
    m_bar->SetRange(5, 5, 300);
    EXPECT_EQ(m_bar->RangeMin(), 295);
}

TEST_F(SplitterStaticTest, TheTrackingLineStandsAboveEverythingWhileDragging)
{
    m_bar->SetRange(100, 100);
    QWidget* line = nullptr;
    Drag(QPoint(50, 250), [&] {
        line = m_bar->TrackLine();
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isWindow());
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(line->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const QPoint at = m_window.mapToGlobal(QPoint(10, 250));
        // The line is centred on the mouse: 3 pixels thick around y 250, so its top is one above.
        // 250 lies within the limits 101 to 301 and is not cut.
        EXPECT_EQ(line->geometry(), QRect(at.x(), at.y() - 1, 280, 3));
    });
    // The ASSERT in the callback leaves only the callback, so the pointer is checked again before
    // it is used.
    ASSERT_NE(line, nullptr);
    // The widget is still read after the release, so the bar has to hide it and may not delete it
    // on the spot.
    EXPECT_FALSE(line->isVisible()) << "gone at the end of the drag";
    EXPECT_EQ(m_bar->TrackLine(), nullptr);
}

TEST_F(SplitterStaticTest, PanesChangeByOneEdge)
{
    struct Case {
        int edge;
        bool height;
        QRect expected;
    };
    // A change of 10 moves one edge outwards and leaves the opposite one in place: 1 is the right,
    // 2 the left, 3 the bottom, 4 the top. For edge 2 the left goes from 20 to 10 and the width
    // from 100 to 110. An edge that does not fit the call, such as 5, or 3 for a width, changes
    // nothing.
    const Case cases[] = {
        {1, false, QRect(20, 30, 110, 50)},
        {2, false, QRect(10, 30, 110, 50)},
        {3, true, QRect(20, 30, 100, 60)},
        {4, true, QRect(20, 20, 100, 60)},
        {5, true, QRect(20, 30, 100, 50)},
        {3, false, QRect(20, 30, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        QWidget pane(&m_window);
        pane.setGeometry(20, 30, 100, 50);
        if (c.height)
            CSplitterStatic::ChangeHeight(&pane, 10, c.edge);
        else
            CSplitterStatic::ChangeWidth(&pane, 10, c.edge);
        EXPECT_EQ(pane.geometry(), c.expected);
    }
    QWidget alone;
    alone.setGeometry(0, 0, 10, 10);
    CSplitterStatic::ChangeHeight(&alone, 5, 3);
    EXPECT_EQ(alone.geometry(), QRect(0, 0, 10, 10)) << "a window without a parent is left alone";
    // There is no result to compare; the call just has to return when given no window.
    CSplitterStatic::ChangeHeight(nullptr, 5, 3);
}

} // namespace
