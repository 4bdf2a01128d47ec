/*
 * Puts the controls of the kit into one window, brings each into a telling state, renders the
 * window to an image and checks a few pixels and states. The font, the skins and the fake clock
 * are set up before any control is created. The strips are then filled, the meter is fed from a
 * file, and a drag and a label edit are left open while the picture is taken. The image is saved
 * if the environment names a directory for it.
 */
#include "CpuMeterWnd.h"
#include "CustomTabCtrl.h"
#include "PromptPopupWnd.h"
#include "SendingWaitDlg.h"
#include "SplitterStatic.h"

#include "FakeTimerSource.h"
#include "SkinTestSupport.h"
#include "SystemColors.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// The toolbar's Popup is given an owner, and this one ignores its commands because the test
// presses no toolbar button.
class NoTile : public IPromptPopupOwner {
public:
    void OnTileCommand(int, int) override {}
};

TEST(TabsGallery, EveryControl)
{
    uikittest::UseScreenshotFont();
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
    CFakeTimerSource clock;
    QTemporaryDir statDir;
    ASSERT_TRUE(statDir.isValid());

    // Declared after the clock and the temporary home, so the window and its children are
    // destroyed while both still exist.
    uikittest::Gallery gallery(660, 290);

    // A strip with a selected and a highlighted tab, scrolled by one.
    gallery.Title(QStringLiteral("会议页面"), 10, 6);
    auto* pages = new CCustomTabCtrl;
    // The last argument is the owner's window handle; 0 leaves the strip without one, as the test
    // looks at no notices.
    pages->Create(&gallery, QRect(10, 24, 320, 24), 1201, 0);
    pages->ModifyStyle(0, TABSTYLE_TOOLTIPS | TABSTYLE_MULTI_HIGHLIGHT);
    const char* names[] = {"视频", "公告", "白板", "屏幕共享", "成员列表", "发言权"};
    for (int i = 0; i < 6; ++i)
        pages->InsertItem(i, QString::fromUtf8(names[i]), static_cast<DWORD>(i));
    pages->SetCurSel(2);
    pages->SetItemHighlight(3, false, true);

    // Four buttons, and a drag under way with its drop marker.
    auto* four = new CCustomTabCtrl;
    four->Create(&gallery, QRect(10, 58, 320, 24), 1202, 0);
    four->ModifyStyle(0, TABSTYLE_FOUR_BUTTONS | TABSTYLE_DRAG_MOVE);
    four->SetDragCursors(QCursor(Qt::DragMoveCursor), QCursor(Qt::DragCopyCursor));
    for (int i = 0; i < 8; ++i)
        four->InsertItem(i, QStringLiteral("Page %1").arg(i + 1));
    four->SetCurSel(0);

    // A label being edited.
    auto* editing = new CCustomTabCtrl;
    editing->Create(&gallery, QRect(10, 92, 320, 24), 1203, 0);
    editing->ModifyStyle(0, TABSTYLE_EDIT_LABELS | TABSTYLE_AUTO_HIDE_BUTTONS);
    editing->InsertItem(0, QStringLiteral("样品"));
    editing->InsertItem(1, QStringLiteral("报价单"));
    editing->SetCurSel(1);

    // Two panes and the splitter between them.
    auto* upper = new QTextEdit(QStringLiteral("聊天记录"), &gallery);
    upper->setGeometry(10, 130, 320, 80);
    auto* bar = new CSplitterStatic;
    bar->Create(QRect(10, 212, 320, 4), &gallery, 1129);
    auto* lower = new QTextEdit(QStringLiteral("输入框"), &gallery);
    lower->setGeometry(10, 218, 320, 50);

    // The processor meter at 37 %.
    gallery.Title(QStringLiteral("CPU"), 360, 6);
    auto* meter = new CCpuMeterWnd;
    meter->Create(QRect(360, 24, 120, 18), &gallery, 1314);
    const QString statPath = statDir.filePath(QStringLiteral("stat"));
    // Writes the first line of a Linux /proc/stat: the first number is user time, the fourth is
    // idle time. The assertion inside ends just the lambda, so after a failed open the test itself
    // would run on.
    auto writeStat = [&statPath](int busy, int idle) {
        QFile file(statPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("cpu %1 0 0 %2 0 0 0 0\n").arg(busy).arg(idle).toLatin1());
    };
    meter->SetStatPath(statPath);
    // The file must exist before sampling starts. This zero reading is the baseline; the next one
    // adds 37 busy and 63 idle ticks, and 37 of 100 gives the 37 % checked below.
    writeStat(0, 0);
    meter->StartSampling(1000);
    clock.Advance(1000);
    writeStat(37, 63);
    clock.Advance(1000);

    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // The button stays down until the end of the test, because a release would take the drag
    // cursor and the drop marker out of the picture.
    QTest::mousePress(four, Qt::LeftButton, {}, four->GetItemTextRect(0).center());
    clock.Advance(CCustomTabCtrl::kDragDelayMs);
    for (int i = 0; i < 2; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(four->GetItemTextRect(2).center()), QPointF(), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(four, &move);
    }
    // Comes after the press on the other strip: a click elsewhere ends label editing, so the
    // reverse order could close the editor before the picture is taken.
    ASSERT_EQ(editing->BeginLabelEdit(1, false), 0);

    // The toolbar of a video tile and the wait box are windows of their own; they join the picture.
    NoTile tile;
    // Declared after the tile it points to, so it is destroyed first.
    CPromptPopupWnd toolbar;
    ASSERT_EQ(toolbar.Popup(CPromptPopupWnd::kToolbarMode, QRect(400, 400, 176, 144), &tile), 1);
    clock.Advance(CPromptPopupWnd::kReadyDelayMs);
    toolbar.MoveToCursor(QRect(1, 1, 1, 1), QRect(400, 400, 176, 144));
    CSendingWaitDlg wait;
    wait.show();

    QImage shot = gallery.grab().toImage();
    {
        // The inner block ends the painter before the image is read and saved.
        QPainter p(&shot);
        p.drawImage(QPoint(360, 58), wait.grab().toImage());
        p.drawImage(QPoint(360, 150), toolbar.grab().toImage());
    }
    // Turns a point in a control into a point in the image. This holds while one image pixel
    // stands for one logical pixel.
    auto at = [&shot, &gallery](QWidget* w, const QPoint& point) { return shot.pixelColor(w->mapTo(&gallery, point)); };
    EXPECT_EQ(at(pages, pages->GetItemTextRect(2).topLeft() + QPoint(1, 18)),
        ColorRefToQColor(GetSysColor(COLOR_WINDOW)));
    // Columns count from 0, so the last filled one is the bar's length less one.
    EXPECT_EQ(at(meter, QPoint(meter->BarLength() - 1, 2)), QColor(0, 140, 0));
    EXPECT_EQ(meter->Text(), QStringLiteral("37%"));
    EXPECT_TRUE(four->IsDragCursorShown());
    EXPECT_EQ(four->GetDropTarget(), 2);
    ASSERT_NE(editing->GetLabelEditor(), nullptr);
    // The toolbar was drawn at (360, 150), so this is its own pixel (1, 1), where the top left
    // corner of the stop button's picture is expected.
    EXPECT_EQ(shot.pixelColor(361, 151), QImage(home.file(QStringLiteral("skins/videotile/stop_normal.bmp")))
                                               .pixelColor(0, 0));

    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        // Saving does not create the directory; a path that does not exist fails the test.
        EXPECT_TRUE(shot.save(out + QStringLiteral("/toolkit-tabs.png")));
    }
    QTest::mouseRelease(four, Qt::LeftButton, {}, four->GetItemTextRect(0).center());
}

} // namespace
