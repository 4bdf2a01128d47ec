/*
 * Drives the emoticon picker through para::PickFace and checks the result code, the index and the
 * path that come back. Pick installs a driver, calls PickFace, and the driver runs the test's
 * action on the open picker; an action that does not end it leaves it to be closed by force, which
 * fails the test. Custom emoticons come from the user's config, so they have to be written before
 * Pick is called. Timers run on the fixture's clock, which the tests move forward by hand.
 */
#include "CustomFaceStore.h"
#include "EmoticonPickerDlg.h"
#include "FaceManagerDlg.h"
#include "FacePage.h"
#include "FacePreviewWnd.h"
#include "ParaLinkLabel.h"
#include "ParaState.h"
#include "ParaTabCtrl.h"
#include "PersonalTestSupport.h"
#include "ProfileFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolTip>

using namespace paratest;

namespace {

struct PickResult {
    int result = 0;
    // The start value is none that a pick in these tests answers, so finding -7 afterwards shows
    // that PickFace did not write the index.
    std::int32_t index = -7;
    std::string path;
    bool acted = false;
};

class EmoticonPickerTest : public ParaTest {
protected:
    // Runs PickFace beside the button; action acts on the open picker (it must end it).
    PickResult Pick(const std::function<void(CEmoticonPickerDlg&)>& action, ParaRect button = {200, 150, 222, 172},
                    bool withBuffer = true)
    {
        // The driver must exist before PickFace is called, because that call returns after the
        // picker has ended and leaves no later moment to act on it.
        ModalDriver driver(QStringLiteral("emoticonPicker"),
                           [&action](QWidget& picker) { action(static_cast<CEmoticonPickerDlg&>(picker)); });
        PickResult pick;
        // The buffer starts with a known text, so a cancelled pick can be told from one that wrote
        // a path. Without a buffer PickFace gets a null pointer and this text simply stays.
        char path[kPickFacePathSize] = "untouched";
        pick.result = para::PickFace(0, &pick.index, withBuffer ? path : nullptr, kUid, button);
        pick.path = path;
        pick.acted = driver.Acted();
        EXPECT_FALSE(driver.GaveUp()) << "the picker had to be closed by force";
        return pick;
    }

    // count custom emoticons a.gif ... with tips, their pictures in the user's folder.
    void WriteCustomFaces(int count, int curpage = 0)
    {
        // The keys count from 1: with count 2 the entries are facename1=c1.gif with "tip 1" and
        // facename2=c2.gif with "tip 2".
        std::string text = "[userface]\r\nfacecount=" + std::to_string(count) + "\r\n";
        for (int n = 1; n <= count; ++n) {
            const std::string name = "c" + std::to_string(n) + ".gif";
            text += "facename" + std::to_string(n) + "=" + name + "\r\nfacetip" + std::to_string(n) + "=tip " +
                    std::to_string(n) + "\r\n";
            // The first three entries get a picture on disk and later ones exist in the config
            // alone. The paging test relies on this when it picks c105.gif.
            if (n <= 3)
                WriteBytes(UserPath(QStringLiteral("UserFace/") + QString::fromStdString(name)),
                           SolidGif(12, {10, 10}));
        }
        // A curpage of 0 writes no [page] section, so the picker starts without a remembered tab.
        if (curpage)
            text += "[page]\r\ncurpage=" + std::to_string(curpage) + "\r\n";
        WriteConfig(text);
    }

    // Cells count from 1 on a page, while the record lists count from 0: cell 7 belongs to
    // BuiltinFaceList()[6].
    static QPoint CellCentre(int n) { return FaceCellRect(n, 0).center(); }

    // The tab index counts from 0 and CustomPage takes a number one higher: tab 1 shows
    // CustomPage(2) and tab 2 shows CustomPage(3).
    static void ClickTab(CEmoticonPickerDlg& picker, int tab)
    {
        QTest::mouseClick(picker.Tabs(), Qt::LeftButton, {}, picker.Tabs()->tabRect(tab).center());
    }

    static QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

} // namespace

TEST_F(EmoticonPickerTest, OpensBesideTheButtonAndStaysOnTheScreen)
{
    const QRect area = ScreenArea();
    struct Case {
        const char* what;
        ParaRect button;
        QPoint expected;
    };
    // These edges lie one past the last pixel of the area, unlike QRect::right() and
    // QRect::bottom(), which would be one less.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    // A button is given as left, top, right, bottom and the picker measures 426 by 251. On an area
    // from 0,0 to 1920,1080 the second button's right edge is 1884, so the picker starts at x
    // 1458; the third button's top is 1040, so the picker starts at y 789.
    const Case cases[] = {
        {"below, from the button's left", {100, 80, 124, 100}, {100, 100}},
        {"near the right edge: right edges line up", {right - 60, 80, right - 36, 100}, {right - 36 - 426, 100}},
        {"near the bottom: above the button", {100, bottom - 40, 124, bottom - 20}, {100, bottom - 40 - 251}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QRect placed;
        const PickResult pick = Pick(
            [&placed](CEmoticonPickerDlg& picker) {
                placed = picker.geometry();
                QTest::keyClick(&picker, Qt::Key_Escape);
            },
            c.button);
        EXPECT_TRUE(pick.acted);
        EXPECT_EQ(placed, QRect(c.expected, QSize(426, 251)));
        EXPECT_EQ(pick.result, kPickFaceNothing) << "Escape cancels";
        EXPECT_EQ(pick.path, "untouched");
    }
}

TEST_F(EmoticonPickerTest, AClickOnABuiltInFaceAnswersItsNumber)
{
    int tabs = 0;
    // The action sends no Escape, because the click on a face has to end the picker by itself.
    const PickResult pick = Pick([&tabs](CEmoticonPickerDlg& picker) {
        tabs = picker.Tabs()->count();
        QTest::mouseClick(picker.BuiltinPage(), Qt::LeftButton, {}, CellCentre(7));
    });
    EXPECT_EQ(tabs, 1) << "no custom emoticons: one tab";
    EXPECT_EQ(pick.result, kPickFaceBuiltin);
    EXPECT_EQ(pick.index, 7);
    EXPECT_EQ(BuiltinFaceList().size(), 150u) << "the built-in list stays for the next opening";
}

TEST_F(EmoticonPickerTest, AClickOnACustomPictureAnswersItsFullPath)
{
    WriteCustomFaces(3);
    std::vector<QString> tabNames;
    const PickResult pick = Pick([&tabNames](CEmoticonPickerDlg& picker) {
        for (int i = 0; i < picker.Tabs()->count(); ++i)
            tabNames.push_back(picker.Tabs()->tabText(i));
        // The custom page has to be shown first, since the picker opens on the built-in tab when
        // no tab is remembered.
        ClickTab(picker, 1);
        EXPECT_FALSE(picker.BuiltinPage()->isVisible());
        EXPECT_TRUE(picker.CustomPage(2)->isVisible());
        QTest::mouseClick(picker.CustomPage(2), Qt::LeftButton, {}, CellCentre(2));
    });
    EXPECT_EQ(tabNames, (std::vector<QString>{QStringLiteral("第一页"), QStringLiteral("第二页")}));
    EXPECT_EQ(pick.result, kPickFaceCustom);
    // The path comes back in GBK, so the expected one is converted before the two are compared.
    EXPECT_EQ(pick.path, QStringToGbk(UserPath(QStringLiteral("UserFace/c2.gif"))));
    EXPECT_EQ(pick.index, -7) << "the index is left alone";
    CProfileFile file;
    file.SetText(Config());
    // WriteCustomFaces was called without a page, so this value can only come from the picker. It
    // is the index of the tab, counted from 0.
    EXPECT_EQ(file.Get("page", "curpage"), "1") << "the tab shown last is kept";
}

TEST_F(EmoticonPickerTest, TheHoverPreviewAnimatesAndTheTipShows)
{
    WriteCustomFaces(3);
    WriteBytes(m_home.file(QStringLiteral("face/7.gif")), SolidGif(24, {10, 10}));
    QImage first;
    QImage later;
    std::vector<QPoint> placed;
    QString tip;
    const PickResult pick = Pick([&](CEmoticonPickerDlg& picker) {
        CFacePage* page = picker.BuiltinPage();
        // The picker holds the mouse until its timer sees the cursor inside.
        QTest::mouseMove(page, CellCentre(7));
        EXPECT_EQ(picker.CaptureStateValue(), CEmoticonPickerDlg::kCaptured);
        // The clock is moved by hand, so the timer gets its chance to see the cursor and release
        // the mouse here, between the two checks.
        m_clock.Advance(25);
        EXPECT_EQ(picker.CaptureStateValue(), CEmoticonPickerDlg::kReleased);
        // This move ends one pixel away from the first, so the position really changes while the
        // cursor stays inside cell 7.
        QTest::mouseMove(page, CellCentre(7) + QPoint(1, 1));
        EXPECT_EQ(page->Hovered(), BuiltinFaceList()[6].get());
        CFaceHoverPreview* preview = page->HoverPreview();
        EXPECT_TRUE(preview->isVisible());
        placed.push_back(preview->pos());
        first = preview->grab().toImage();
        m_clock.Advance(200);
        later = preview->grab().toImage();
        // Cell 1 lies near the left side and pushes the preview to x 333 (420 - 87); cell 15 lies
        // near the right side and brings it back to x 3. The order matters, because the preview
        // keeps its place until the cursor comes near it.
        for (const int n : {1, 15}) {
            QTest::mouseMove(page, CellCentre(n));
            placed.push_back(preview->pos());
        }

        ClickTab(picker, 1);
        QTest::mouseMove(picker.CustomPage(2), CellCentre(1));
        // The tip is read while the picker is still open, as QToolTip::text() is empty once no tip
        // shows.
        tip = QToolTip::text();
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
    EXPECT_EQ(pick.result, kPickFaceNothing);
    EXPECT_NE(first, later) << "two grabs of the hover preview differ";
    EXPECT_EQ(placed, (std::vector<QPoint>{{2, 1}, {420 - 87, 1}, {3, 1}}))
        << "the preview keeps its place, or moves away from a cursor near either side";
    EXPECT_EQ(tip, QStringLiteral("tip 1"));
}

TEST_F(EmoticonPickerTest, CustomEmoticonsFill105ATabAndPagingLabelsMoveBetweenTabs)
{
    WriteCustomFaces(106);
    std::vector<int> visited;
    std::size_t onSecond = 0;
    const PickResult pick = Pick([&](CEmoticonPickerDlg& picker) {
        // 106 emoticons make 105 on the first custom tab and one on the second; with the built-in
        // tab that is three.
        EXPECT_EQ(picker.Tabs()->count(), 3);
        // From tab 0 the four clicks reach 1, 2, 2 and 2, so the label stops at the last tab
        // instead of starting over.
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(picker.NextLabel(), Qt::LeftButton, {}, QPoint(5, 5));
            visited.push_back(picker.CurrentTab());
        }
        onSecond = picker.CustomPage(3)->Records().size();
        QTest::mouseClick(picker.PrevLabel(), Qt::LeftButton, {}, QPoint(5, 5));
        visited.push_back(picker.CurrentTab());
        // The step back has left tab 1 showing, which is CustomPage(2), so its last cell can be
        // clicked.
        QTest::mouseClick(picker.CustomPage(2), Qt::LeftButton, {}, CellCentre(105));
    });
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 2, 2, 1}));
    EXPECT_EQ(onSecond, 1u) << "the second custom tab holds the 106th";
    EXPECT_EQ(pick.result, kPickFaceCustom);
    EXPECT_EQ(pick.path, QStringToGbk(UserPath(QStringLiteral("UserFace/c105.gif"))))
        << "a picture that is missing is still chosen by its path";
}

TEST_F(EmoticonPickerTest, TheLastTabOpensAgainUnlessItIsGone)
{
    for (const int count : {3, 106}) {
        SCOPED_TRACE(count);
        // The list of the previous pass must go, or the second pass could show 3 emoticons instead
        // of the 106 just written.
        FreeCustomFaceList();
        WriteCustomFaces(count, 2);
        int opened = -1;
        Pick([&opened](CEmoticonPickerDlg& picker) {
            opened = picker.CurrentTab();
            QTest::keyClick(&picker, Qt::Key_Escape);
        });
        // Three emoticons give tabs 0 and 1, so the remembered tab 2 is gone and the first one
        // opens. With 106 there are tabs 0 to 2 and tab 2 opens.
        EXPECT_EQ(opened, count == 3 ? 0 : 2);
    }
}

TEST_F(EmoticonPickerTest, NoCustomEmoticonsKeepNextPageOnTheOneTab)
{
    int after = -1;
    Pick([&after](CEmoticonPickerDlg& picker) {
        QTest::mouseClick(picker.NextLabel(), Qt::LeftButton, {}, QPoint(5, 5));
        after = picker.CurrentTab();
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
    EXPECT_EQ(after, 0);
}

TEST_F(EmoticonPickerTest, AClickOutsideCancelsAndAnEmptyCellDoesNothing)
{
    WriteCustomFaces(2);
    bool openAfterEmptyCell = false;
    const PickResult pick = Pick([&openAfterEmptyCell](CEmoticonPickerDlg& picker) {
        ClickTab(picker, 1);
        // With two emoticons written, cell 40 has no record behind it.
        QTest::mouseClick(picker.CustomPage(2), Qt::LeftButton, {}, CellCentre(40));
        openAfterEmptyCell = picker.isVisible();
        QTest::keyClick(&picker, Qt::Key_Return);
        openAfterEmptyCell = openAfterEmptyCell && picker.isVisible();
        // The position is relative to the picker, so x -30 lies to the left of its window.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(-30, 40));
    });
    EXPECT_TRUE(openAfterEmptyCell) << "an empty cell and Enter leave the picker open";
    EXPECT_EQ(pick.result, kPickFaceNothing);
}

TEST_F(EmoticonPickerTest, WithoutABufferNothingShowsAndItEndsAfter100ms)
{
    bool offScreen = false;
    bool openAt99 = false;
    const PickResult pick = Pick(
        [&](CEmoticonPickerDlg& picker) {
            offScreen = picker.testAttribute(Qt::WA_DontShowOnScreen);
            // The action never closes the picker: at 99 ms it must still be open, and the last
            // millisecond has to end it.
            m_clock.Advance(99);
            openAt99 = picker.isVisible();
            m_clock.Advance(1);
        },
        {200, 150, 222, 172}, false);
    EXPECT_TRUE(offScreen);
    EXPECT_TRUE(openAt99);
    EXPECT_EQ(pick.result, kPickFaceNothing);
    EXPECT_EQ(BuiltinFaceList().size(), 150u) << "the lists are made all the same";
}

TEST_F(EmoticonPickerTest, TheManagerLinkOpensTheManagerAndCancels)
{
    const PickResult pick = Pick([](CEmoticonPickerDlg& picker) {
        QTest::mouseClick(picker.ManagerLabel(), Qt::LeftButton, {}, QPoint(10, 5));
    });
    EXPECT_EQ(pick.result, kPickFaceNothing);
    // The manager is looked up after PickFace has returned, which shows that it outlives the
    // picker that opened it.
    CFaceManagerDlg* manager = OpenFaceManagerWindow();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->Uid(), kUid);
}

TEST_F(EmoticonPickerTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    // The picture is made on request alone; without the variable the test is skipped and nothing
    // is copied.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    const QString bin = QStringLiteral(VOR_BIN_DIR);
    QDir().mkpath(m_home.file(QStringLiteral("face")));
    QDir().mkpath(m_home.file(QStringLiteral("skins/personal")));
    for (int n = 0; n < 100; ++n)
        QFile::copy(bin + QStringLiteral("/face/%1.gif").arg(n), m_home.file(QStringLiteral("face/%1.gif").arg(n)));
    QFile::copy(bin + QStringLiteral("/skins/personal/tab_strip.bmp"),
                m_home.file(QStringLiteral("skins/personal/tab_strip.bmp")));
    // 110 emoticons fill one custom tab and start a second, so the picture shows three tabs.
    WriteCustomFaces(110);
    Pick([&folder](CEmoticonPickerDlg& picker) {
        CFacePage* page = picker.BuiltinPage();
        QTest::mouseMove(page, CellCentre(23));
        // Releasing the mouse directly saves waiting for the timer, and the next move can then
        // reach the page and bring up the hover preview.
        picker.ReleaseCapture();
        QTest::mouseMove(page, CellCentre(23) + QPoint(1, 0));
        EXPECT_TRUE(picker.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/emoticon-picker.png")));
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
}
