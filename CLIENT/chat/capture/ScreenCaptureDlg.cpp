/*
 * Shows a still image of the screen and lets the user mark a rectangle on it to copy, send or
 * save. Mouse and keyboard handlers edit the tracker's rectangle, and m_bSelection says whether
 * that rectangle means anything. CopySelection cuts the marked part out of the screenshot, and
 * both the delivery and the save of a selection go through it. Widget coordinates double as image
 * pixels, because the picture is drawn unscaled at (0, 0). The owner pointer is dropped once the
 * closing has been reported.
 */
#include "ScreenCaptureDlg.h"

#include "CaptureTipEdit.h"
#include "ChatPictureHelpers.h"
#include "GbkText.h"
#include "Prompter.h"
#include "ScreenCaptureCtrl.h"

#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kTipMargin = 10;
// The start rectangle of a new selection grows this far right and down from the press.
constexpr int kStartSize = 4;
// Stands in the tracker while nothing is selected. The code tests m_bSelection, not this value, so
// the two have to be changed together.
constexpr RECT kEmptyMarker{-1, -2, -3, -4};

const char* const kHelpNoSelection = "\n ·按下鼠标左键不放选择截取范围\n\n ·点击鼠标右键选择菜单功能\n\n ·按ESC键退出";
const char* const kHelpDrawing = "\n ·松开鼠标左键确定截取范围\n\n ·点击鼠标右键选择菜单功能\n\n ·按ESC键退出";
const char* const kHelpSelection =
    "\n ·用鼠标左键调整截取范围的大小和位置\n\n ·截取范围内双击鼠标左键保存图像\n\n ·点击鼠标右键选择菜单功能";

QPoint PointOf(const QMouseEvent* event)
{
    return event->position().toPoint();
}

} // namespace

CScreenCaptureDlg::CScreenCaptureDlg(CScreenCaptureCtrl* owner, QImage screenshot)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_screenshot(std::move(screenshot)),
      m_pCtrl(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("截屏"));
    // Without tracking, moves would arrive only while a button is held, and the colour readout and
    // the cursor shape would stand still.
    setMouseTracking(true);
    // Leaves the right button to the mouse handlers; mouseReleaseEvent opens the menu itself.
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    m_nScreenWidth = m_screenshot.width();
    m_nScreenHeight = m_screenshot.height();
    m_tracker.m_nStyle = kTrackerStyle;
    m_tracker.m_rect = kEmptyMarker;
    m_tracker.m_colour = QColor(10, 100, 130);
    m_tip = new CCaptureTipEdit(this);
    // Moves over the tip must reach this window, since mouseMoveEvent is what pushes the tip
    // aside.
    m_tip->setAttribute(Qt::WA_TransparentForMouseEvents);
}

CScreenCaptureDlg::~CScreenCaptureDlg()
{
    if (m_pCtrl)
        m_pCtrl->OnCaptureWindowGone(this);
}

void CScreenCaptureDlg::closeEvent(QCloseEvent* event)
{
    // The owner may open a new window before this one is deleted.
    if (m_pCtrl)
        m_pCtrl->OnCaptureWindowGone(this);
    // The destructor runs after this and reports too; the null pointer keeps the owner from
    // hearing of the same window twice.
    m_pCtrl = nullptr;
    QWidget::closeEvent(event);
}

void CScreenCaptureDlg::Open()
{
    QPoint origin;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        origin = screen->geometry().topLeft();
    // The window takes the size of the picture, placed at the primary screen's corner. A null
    // picture has size 0 x 0 and gives a 1 x 1 window.
    setGeometry(QRect(origin, QSize(std::max(m_nScreenWidth, 1), std::max(m_nScreenHeight, 1))));
    m_tip->setGeometry(QRect(QPoint(kTipMargin, kTipMargin), m_tip->PictureSize()));
    m_tip->m_nSide = 0;
    WriteTip();
    show();
    raise();
    activateWindow();
    setFocus();
}

QString CScreenCaptureDlg::TipText() const
{
    return m_tip ? m_tip->toPlainText() : QString();
}

QRect CScreenCaptureDlg::TipRect() const
{
    return m_tip ? m_tip->geometry() : QRect();
}

void CScreenCaptureDlg::WriteTip()
{
    if (!m_tip)
        return;
    // The help follows the state: no selection yet, first drag still running, or selection in
    // place. Code that changes m_bSelection therefore calls WriteTip afterwards.
    const char* help = !m_bSelection ? kHelpNoSelection : m_bDrawing ? kHelpDrawing : kHelpSelection;
    const QString colour = m_strColour.isEmpty() ? QStringLiteral("(0,0,0)") : m_strColour;
    m_tip->setPlainText(QStringLiteral("\n\n\n ·当前像素RGB %1\n").arg(colour) + QString::fromUtf8(help));
}

void CScreenCaptureDlg::RenewColour(const QPoint& point)
{
    // Also covers a null screenshot, for which no point is valid; the last colour then stays in
    // the tip.
    if (!m_screenshot.valid(point))
        return;
    const QColor pixel = m_screenshot.pixelColor(point);
    const QString colour = QStringLiteral("(%1,%2,%3)").arg(pixel.red()).arg(pixel.green()).arg(pixel.blue());
    // Moves within an area of one colour leave the text alone, which spares the tip a rewrite on
    // each mouse event.
    if (colour == m_strColour)
        return;
    m_strColour = colour;
    WriteTip();
}

void CScreenCaptureDlg::Repaint()
{
    // The tip box keeps itself: repainting it on every move would make it flicker.
    update(QRegion(rect()).subtracted(QRegion(TipRect())));
}

void CScreenCaptureDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_screenshot);
    if (m_bSelection)
        m_tracker.Draw(p);
}

void CScreenCaptureDlg::UpdateCursor(const QPoint& point)
{
    // During the first drag the hit test is skipped, so the cross stays although the pointer sits
    // on the rectangle's corner.
    const int hit = !m_bDrawing && m_bSelection ? m_tracker.HitTest(point) : CaptureTracker::hitNothing;
    setCursor(hit == CaptureTracker::hitNothing ? QCursor(Qt::CrossCursor) : CaptureTracker::CursorOf(hit));
}

void CScreenCaptureDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = PointOf(event);
    // A press on an existing selection may start a tracker drag, but one that the tracker does not
    // take changes nothing. A new rectangle starts only when there is no selection, so
    // m_bTrackerDrag and m_bDrawing are not set by the same press.
    if (m_bSelection && m_tracker.BeginDrag(point)) {
        m_bTrackerDrag = 1;
        m_bTracking = 1;
    } else if (!m_bSelection) {
        m_ptPress = point;
        m_bDrawing = 1;
        m_bSelection = 1;
        // A press at (100, 50) gives {100, 50, 104, 54}, so there is something to see before the
        // first move.
        m_tracker.m_rect = RECT{point.x(), point.y(), point.x() + kStartSize, point.y() + kStartSize};
        m_bTracking = 1;
        WriteTip();
    }
    Repaint();
}

void CScreenCaptureDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = PointOf(event);
    if (m_bTrackerDrag) {
        if (m_tracker.DragTo(point))
            Repaint();
    } else if (m_bDrawing) {
        // The fixed corner is the press point plus kStartSize: pressing at (100, 50) and moving to
        // (300, 200) gives {104, 54, 300, 200}. Dragging up or left puts right below left or
        // bottom below top, and the rectangle is stored that way.
        m_tracker.m_rect = RECT{m_ptPress.x() + kStartSize, m_ptPress.y() + kStartSize, point.x(), point.y()};
        Repaint();
    }
    if (m_tip && TipRect().contains(point)) {
        // The tip gets out of the way, to the other side of the screen.
        m_tip->m_nSide = m_tip->m_nSide == 0 ? 1 : 0;
        // With a 1920 pixel screen and a tip 200 wide, the right-hand place is x = 1920 - 200 - 10
        // = 1710; the left-hand one is x = 10.
        const int x = m_tip->m_nSide == 1 ? m_nScreenWidth - m_tip->width() - kTipMargin : kTipMargin;
        m_tip->move(x, kTipMargin);
    }
    UpdateCursor(point);
    RenewColour(point);
}

void CScreenCaptureDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_tracker.EndDrag();
    m_bTracking = 0;
    m_bDrawing = 0;
    m_bTrackerDrag = 0;
    DeliverAndClose();
}

void CScreenCaptureDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bSelection)
        return;
    if (m_tracker.HitTest(PointOf(event)) == CaptureTracker::hitNothing)
        return;
    DeliverAndClose();
}

void CScreenCaptureDlg::DeliverAndClose()
{
    // The copy has to come before the clearing, which overwrites the tracker's rectangle.
    // m_selection outlives the clearing and is null if nothing was copied; the window then closes
    // without a delivery.
    CopySelection();
    ClearSelection();
    if (!m_selection.isNull() && m_pCtrl)
        m_pCtrl->Deliver(m_selection);
    close();
}

bool CScreenCaptureDlg::CopySelection()
{
    // Emptied first, so that a failed copy cannot leave an earlier picture behind for
    // DeliverAndClose to send.
    m_selection = QImage();
    if (!m_bSelection || m_screenshot.isNull())
        return false;
    RECT r = m_tracker.GetTrueRect();
    // Right and bottom are exclusive here. On a large enough screen {-5, 10, 50, 40} becomes {0,
    // 10, 50, 40}, a picture 50 wide and 30 high. Without the clipping QImage::copy would fill the
    // part outside the screen with blank pixels.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, m_nScreenWidth);
    r.bottom = std::min<LONG>(r.bottom, m_nScreenHeight);
    // A rectangle moved wholly off the screen is turned inside out by the clipping and ends here.
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    m_selection = m_screenshot.copy(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // Saving a selection comes through here as well, so it also replaces the clipboard's content.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(m_selection);
    return true;
}

void CScreenCaptureDlg::ClearSelection()
{
    m_bSelection = 0;
    m_tracker.m_rect = kEmptyMarker;
    WriteTip();
    Repaint();
}

void CScreenCaptureDlg::OnCancel()
{
    // Works in two steps: the first Escape drops the selection, the next one closes the window.
    if (m_bSelection)
        ClearSelection();
    else
        close();
}

void CScreenCaptureDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        close();
        return;
    }
    if (!m_bSelection)
        return;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    RECT& r = m_tracker.m_rect;
    // With Shift only the right and bottom edges move, which resizes; without it all four move.
    // From {10, 10, 50, 40} the right arrow gives {11, 10, 51, 40}, and with Shift {10, 10, 51,
    // 40}. Nothing stops at the screen's edge here; CopySelection clips later.
    const auto step = [&r, shift](int dx, int dy) {
        if (shift) {
            r.right += dx;
            r.bottom += dy;
            return;
        }
        r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    };
    switch (key) {
    case Qt::Key_Left:
        step(-1, 0);
        break;
    case Qt::Key_Right:
        step(1, 0);
        break;
    case Qt::Key_Up:
        step(0, -1);
        break;
    case Qt::Key_Down:
        step(0, 1);
        break;
    default:
        return;
    }
    Repaint();
}

std::unique_ptr<QMenu> CScreenCaptureDlg::BuildContextMenu()
{
    // The window is the menu's parent, but the caller's pointer normally deletes it first.
    // Deleting a QObject takes it off its parent's list, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [&menu](const QString& text, int id, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
    };
    const bool selection = m_bSelection != 0;
    add(QStringLiteral("发送到聊天窗口[&S]"), ID_SEND_TO_CHAT, selection);
    add(QStringLiteral("保存选定区域图片[&R]"), ID_SAVE_SELECTION, selection);
    add(QStringLiteral("保存全部[&A]"), ID_SAVE_ALL, true);
    menu->addSeparator();
    add(QStringLiteral("清除选定区域[&C]"), ID_CLEAR_SELECTION, selection);
    add(QStringLiteral("退出[&X]"), ID_EXIT, true);
    return menu;
}

void CScreenCaptureDlg::ShowContextMenu(const QPoint& globalPos)
{
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    // exec returns null when the menu is dismissed. The menu has to live until the id is read,
    // because it owns the chosen action.
    if (QAction* chosen = menu->exec(globalPos))
        OnMenuCommand(chosen->data().toInt());
}

void CScreenCaptureDlg::OnMenuCommand(int id)
{
    switch (id) {
    case ID_SEND_TO_CHAT:
        if (m_bSelection)
            DeliverAndClose();
        break;
    case ID_SAVE_SELECTION:
        OnSaveSelection();
        break;
    case ID_SAVE_ALL:
        OnSaveAll();
        break;
    case ID_CLEAR_SELECTION:
        ClearSelection();
        break;
    case ID_EXIT:
        close();
        break;
    default:
        break;
    }
}

std::string CScreenCaptureDlg::AskSavePath()
{
    char name[40] = {};
    // Made once before the loop, so a dialog that opens again after a refused path proposes the
    // same name.
    MakeGuidFileName(name, sizeof name);
    for (;;) {
        QString path = Prompter().GetSaveFileName(this, QStringLiteral("另存为图片文件"),
                                                  QString::fromLatin1(name) + QStringLiteral(".jpg"),
                                                  QStringLiteral("JPEG(*.jpg);;BMP位图文件(*.bmp)"));
        if (path.isEmpty())
            return {};
        // A name typed without an extension takes the default one.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".jpg");
        std::string target;
        if (GbkPathOfChoice(this, path, ChosenFile::kToSave, &target))
            return target;
    }
}

void CScreenCaptureDlg::SaveByExtension(const QImage& picture, const std::string& target)
{
    std::string extension;
    GetPictureExtension(target, &extension);
    // The extension alone picks the format. With any other one nothing is written and only the log
    // tells of it.
    if (extension == "jpg")
        SaveBitmapAsJpeg(picture, target);
    else if (extension == "bmp")
        SaveBitmapAsBmp(picture, target);
    else
        qWarning() << "screen capture: pictures are saved as .jpg or .bmp only, not" << GbkToQString(target);
}

void CScreenCaptureDlg::OnSaveSelection()
{
    if (!m_bSelection)
        return;
    // The path is asked for before the copy, so cancelling the dialog leaves the clipboard and the
    // selection as they were.
    const std::string path = AskSavePath();
    if (path.empty())
        return;
    if (CopySelection())
        SaveByExtension(m_selection, path);
    // With the selection still set this only clears it, and the window stays open for another one.
    OnCancel();
}

void CScreenCaptureDlg::OnSaveAll()
{
    if (m_screenshot.isNull())
        return;
    // Takes the untouched screenshot; the selection, the clipboard and the window stay as they
    // are.
    const std::string path = AskSavePath();
    if (!path.empty())
        SaveByExtension(m_screenshot, path);
}
