/*
 * Draws a page of the picker as a grid of emoticon previews and turns mouse positions into
 * records. The base class does the painting, hovering and clicking, and asks Records() of the
 * derived page what it holds; the pages own no records but filter the process-wide lists by the
 * page number the picker assigned. A record's cell serves painting and hit testing alike, so it
 * must be set before the page is shown. Mouse moves and leaving also tell the picker when to
 * release or take the mouse.
 */
#include "FacePage.h"

#include "AppFolder.h"
#include "DialogKeys.h"
#include "DrawHelpers.h"
#include "EmoticonPickerDlg.h"
#include "FacePreviewWnd.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "ParaDrawing.h"
#include "ParaState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr QPoint kPreviewHome(2, 1);

// Fills the list only while it is empty, so later pickers reuse the records and previews. Each
// record is added without checking that its file exists.
void LoadBuiltinFaces()
{
    EmoticonList& list = BuiltinFaceList();
    if (!list.empty())
        return;
    const std::string folder = Utf8ToGbk(GetAppPath("face/"));
    for (int n = 1; n <= CBuiltinFacePage::kBuiltinFaceCount; ++n) {
        auto record = std::make_unique<EmoticonRecord>();
        record->number = n;
        record->kind = EmoticonRecord::kBuiltin;
        record->SetPath(folder + std::to_string(n) + ".gif");
        record->cell = FaceCellRect(n, 0);
        MakeFacePreview(record.get());
        list.push_back(std::move(record));
    }
}

} // namespace

// Emoticon 17 with 2 rows taken: column 16 % 15 = 1, row 2 + 16 / 15 = 3, so the cell starts at
// (28, 84).
QRect FaceCellRect(int n, int rowOffset)
{
    const int column = (n - 1) % kFaceColumns;
    const int row = rowOffset + (n - 1) / kFaceColumns;
    return QRect(column * kFaceCellSize, row * kFaceCellSize, kFaceCellSize, kFaceCellSize);
}

CFacePage::CFacePage(CEmoticonPickerDlg& picker, QWidget* parent)
    : QWidget(parent), m_picker(picker), m_preview(new CFaceHoverPreview(&picker, this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The preview lies over the grid; if it took mouse events, moving under it would count as
    // leaving the page and hide it.
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->move(kPreviewHome);
    m_preview->hide();
}

CFacePage::~CFacePage() = default;

EmoticonRecord* CFacePage::RecordAt(const QPoint& pos) const
{
    for (EmoticonRecord* record : Records()) {
        if (record->cell.contains(pos))
            return record;
    }
    return nullptr;
}

void CFacePage::Unhover()
{
    // The old cell is needed for the repaint, so it is used before the pointer is cleared.
    if (m_hovered)
        update(m_hovered->cell);
    m_hovered = nullptr;
    QToolTip::hideText();
    m_preview->Clear();
    m_preview->hide();
}

// Keeps the preview on the side away from the cursor. At a width of 420, x up to 108 moves it to
// 333 and x above 311 moves it to 3; in between it stays where it was.
void CFacePage::PlacePreview(int cursorX)
{
    if (cursorX <= 108)
        m_preview->move(width() - 87, 1);
    else if (cursorX > width() - 109)
        m_preview->move(3, 1);
}

void CFacePage::mouseMoveEvent(QMouseEvent* event)
{
    m_picker.ReleaseCapture();
    const QPoint pos = event->position().toPoint();
    EmoticonRecord* record = RecordAt(pos);
    if (!record) {
        Unhover();
        return;
    }
    // Tip, preview and repaint change only on entering another cell, so moves within one do not
    // restart the animation.
    if (record != m_hovered) {
        update(record->cell);
        if (m_hovered)
            update(m_hovered->cell);
        const QString tip = GbkToQString(record->tip);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), tip, this, record->cell);
        m_preview->LoadHovered(record);
        PlacePreview(pos.x());
        m_preview->show();
        m_preview->raise();
    }
    // Set last, as the code above still needs the former cell. update() only schedules the paint,
    // which then sees the new value.
    m_hovered = record;
}

void CFacePage::leaveEvent(QEvent* event)
{
    Unhover();
    // The cursor may have gone to a tab or link of the picker; the mouse is grabbed only if it
    // left the window altogether.
    m_picker.CaptureCheck();
    QWidget::leaveEvent(event);
}

void CFacePage::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_picker.Select(RecordAt(event->position().toPoint()));
}

void CFacePage::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

void CFacePage::paintEvent(QPaintEvent*)
{
    // Everything is drawn off screen and copied in one step, which avoids flicker.
    QImage buffer(size(), QImage::Format_RGB32);
    buffer.fill(Qt::white);
    {
        // The inner block ends this painter before the buffer is drawn to the screen.
        QPainter p(&buffer);
        const int w = width();
        const int h = height();
        DrawBorderLines(p, rect(), kFrameColour, 1);
        // Paints over the top border so that the page joins its tab.
        DrawGdiLine(p, 1, 0, w - 1, 0, Qt::white);
        const QColor grid = ColorRefToQColor(kGridColour);
        const int rows = h / kFaceCellSize;
        const int columns = w / kFaceCellSize;
        // A height of 198 gives 7 rows and thus 6 inner lines, at 28 to 168.
        for (int k = 1; rows > 1 && k < rows; ++k)
            DrawGdiLine(p, 3, k * kFaceCellSize, w - 3, k * kFaceCellSize, grid);
        for (int k = 1; columns > 1 && k < columns; ++k)
            DrawGdiLine(p, k * kFaceCellSize, 3, k * kFaceCellSize, h - 3, grid);
        for (const EmoticonRecord* record : Records()) {
            if (record->ready)
                p.drawImage(record->cell.topLeft() + QPoint(kFacePreviewOffset, kFacePreviewOffset), record->preview);
        }
        if (m_hovered) {
            const QRect& c = m_hovered->cell;
            const int l = c.left();
            const int t = c.top();
            // One past the last pixel, unlike QRect::right(). A cell from 28 gives 56, which puts
            // the frame's sides at 30 and 53.
            const int r = c.left() + c.width();
            const int b = c.top() + c.height();
            const QColor blue = ColorRefToQColor(kHoverColour);
            DrawGdiLine(p, l + 2, t + 2, l + 2, b - 3, blue);
            DrawGdiLine(p, l + 2, b - 3, r - 3, b - 3, blue);
            DrawGdiLine(p, r - 3, b - 3, r - 3, t + 2, blue);
            DrawGdiLine(p, l + 2, t + 2, r - 2, t + 2, blue);
        }
    }
    QPainter screen(this);
    screen.drawImage(0, 0, buffer);
}

CBuiltinFacePage::CBuiltinFacePage(CEmoticonPickerDlg& picker, QWidget* parent)
    : CFacePage(picker, parent)
{
    setObjectName(QStringLiteral("builtinFacePage"));
    LoadBuiltinFaces();
    m_count = static_cast<int>(BuiltinFaceList().size());
}

std::vector<EmoticonRecord*> CBuiltinFacePage::Records() const
{
    std::vector<EmoticonRecord*> records;
    for (const auto& record : BuiltinFaceList())
        records.push_back(record.get());
    for (const auto& record : CustomFaceList()) {
        // The picker gives page 1 to the front of the list, so the first record with another page
        // ends the search.
        if (record->page != 1)
            break;
        records.push_back(record.get());
    }
    return records;
}

CCustomFacePage::CCustomFacePage(CEmoticonPickerDlg& picker, int tab, QWidget* parent)
    : CFacePage(picker, parent), m_tab(tab)
{
    setObjectName(QStringLiteral("customFacePage%1").arg(tab));
}

// Puts off the preview work until the tab is first opened. Numbers restart at 1 on each tab and
// replace the record's number from the list file, so the 106th custom emoticon, first on tab 3,
// becomes 1 with its cell at (0, 0).
void CCustomFacePage::Prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    int n = 0;
    for (const auto& record : CustomFaceList()) {
        if (record->page != m_tab)
            continue;
        MakeFacePreview(record.get());
        record->number = ++n;
        record->cell = FaceCellRect(n, 0);
    }
    update();
}

std::vector<EmoticonRecord*> CCustomFacePage::Records() const
{
    std::vector<EmoticonRecord*> records;
    for (const auto& record : CustomFaceList()) {
        if (record->page == m_tab)
            records.push_back(record.get());
    }
    return records;
}
