/*
 * Shows nine pictures in a grid and turns a left click into a cell number. CellRect is the one
 * source of the grid's geometry, used for painting as well as for hit testing. Showing the panel
 * places it, loads the pictures and grabs the mouse; done() gives the mouse and the pictures back
 * however the dialog ends. In between, m_nSelection follows the mouse and decides which cell gets
 * the black frame.
 */
#include "DialogBackGround.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "PrivateProfile.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace {

// QRect's corner constructor includes its second point, hence the minus one: left 10 and right 90
// give a width of 80.
QRect ToQRect(const RECT& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QColor FromColorRef(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

CDialogBackGround::CDialogBackGround(int x, int y, COLORREF background, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_nX(x),
      m_nY(y),
      m_crBack(background)
{
    setWindowTitle(QStringLiteral("选择背景图片"));
    setMouseTracking(true);
    for (int i = 0; i < kCells; ++i)
        m_rcCells[static_cast<std::size_t>(i)] = CellRect(i);
}

// Cells are 80 x 60 with gaps of 10. Index 5 is column 2, row 1: left 190, top 80, right 270,
// bottom 140.
RECT CDialogBackGround::CellRect(int index)
{
    const int column = index % 3;
    const int row = index / 3;
    const int left = kMargin + 90 * column;
    const int top = kMargin + 70 * row;
    return RECT{left, top, left + 80, top + 60};
}

// A point in a gap or the margin belongs to no cell.
int CDialogBackGround::CellAt(const QPoint& point)
{
    for (int i = 0; i < kCells; ++i) {
        const RECT r = CellRect(i);
        if (point.x() >= r.left && point.x() < r.right && point.y() >= r.top && point.y() < r.bottom)
            return i;
    }
    return -1;
}

std::string CDialogBackGround::PicturePath(int index)
{
    // Large enough for any int: 12 characters of folder, up to 11 of number, 4 of extension and
    // the final zero make 28.
    char name[32];
    std::snprintf(name, sizeof name, "ChatBackBmp/%d.bmp", index);
    return Utf8ToGbk(GetAppPath(name));
}

std::string CDialogBackGround::ChoiceFile()
{
    return GetAppPath("ChatBackBmp/ChatBackBmp.ini");
}

bool CDialogBackGround::KeepSelection(int index)
{
    char value[16];
    std::snprintf(value, sizeof value, "%d", index);
    if (WritePrivateProfileString(kChoiceSection, kChoiceKey, value, ChoiceFile().c_str()))
        return true;
    qWarning() << "chat background: the choice could not be kept in" << QString::fromStdString(ChoiceFile());
    return false;
}

// The range test comes first because it guards the array access. Once the pictures are freed the
// answer is false for every cell.
bool CDialogBackGround::HasPicture(int index) const
{
    return index >= 0 && index < kCells && !m_bitmaps[static_cast<std::size_t>(index)].isNull();
}

void CDialogBackGround::LoadPictures()
{
    // A missing file leaves its cell empty.
    for (int i = 0; i < kCells; ++i)
        m_bitmaps[static_cast<std::size_t>(i)] = QImage(GbkToQString(PicturePath(i)));
}

void CDialogBackGround::FreePictures()
{
    for (QImage& bitmap : m_bitmaps)
        bitmap = QImage();
}

void CDialogBackGround::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setGeometry(m_nX, m_nY, kWidth, kHeight);
    LoadPictures();
    // Clicks beside the panel come here too: they end it.
    grabMouse();
}

void CDialogBackGround::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FromColorRef(m_crBack));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int i = 0; i < kCells; ++i) {
        const QRect cell = ToQRect(m_rcCells[static_cast<std::size_t>(i)]);
        const QImage& bitmap = m_bitmaps[static_cast<std::size_t>(i)];
        if (!bitmap.isNull())
            p.drawImage(cell, bitmap);
        // The cell under the mouse is framed in black; the others get a white frame over an old one.
        p.setPen(i == m_nSelection ? Qt::black : Qt::white);
        // drawRect paints its right and bottom lines one pixel past the given size, so this frame
        // lies one pixel outside the picture on all four sides.
        p.drawRect(cell.adjusted(-1, -1, 0, 0));
    }
}

void CDialogBackGround::mouseMoveEvent(QMouseEvent* event)
{
    const int cell = CellAt(event->position().toPoint());
    if (cell != m_nSelection) {
        m_nSelection = cell;
        update();
    }
}

void CDialogBackGround::leaveEvent(QEvent* event)
{
    QDialog::leaveEvent(event);
    m_nSelection = -1;
    update();
}

void CDialogBackGround::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Worked out again from the release point, which may lie outside the panel because the mouse
    // is grabbed; that gives -1 and still accepts.
    m_nSelection = CellAt(event->position().toPoint());
    accept();
}

void CDialogBackGround::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        m_bWasActive = true;
        return;
    }
    // A panel that was never active has not lost anything yet, and one already hidden by done()
    // must not have its result turned into a rejection.
    if (!m_bWasActive || !isVisible())
        return;
    FreePictures();
    releaseMouse();
    if (m_nSelection == -1)
        reject();
}

void CDialogBackGround::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog's accept() and reject() both end here, so this cleanup covers each of them.
void CDialogBackGround::done(int result)
{
    releaseMouse();
    FreePictures();
    QDialog::done(result);
}
