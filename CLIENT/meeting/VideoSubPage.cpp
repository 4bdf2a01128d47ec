/*
 * Arranges members' videos in up to MAX_TILES slots and tells the host where in this window to
 * draw each one. The page itself paints just the background, frames, captions and placeholders. A
 * slot's rectangle belongs to the layout and not to the member, so AddTile and RemoveTile change
 * who sits in a slot while PlaceTiles computes where the slots are. SetLayout runs PlaceTiles
 * before ApplyTilePositions, which passes the new rectangles on; resizing repeats this. A timer
 * refreshes the bit rates in the captions.
 */
#include "VideoSubPage.h"

#include "GbkText.h"
#include "MeetingHost.h"
#include "TimerSource.h"

#include <QLoggingCategory>
#include <QPainter>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// One pixel wide, which paintEvent takes as the sign of a slot the current layout does not show.
constexpr RECT kHiddenRect{0, 0, 1, 1};
const QColor kBackground(181, 207, 242);
const QColor kLine(152, 154, 179);
const QColor kPlaceholder(120, 138, 170);

RECT Rect(int left, int top, int right, int bottom)
{
    return RECT{left, top, right, bottom};
}

} // namespace

CVideoSubPage::CVideoSubPage(IMeetingHost& host, std::uint32_t roomId, QWidget* parent)
    : QWidget(parent), m_host(host), m_roomId(roomId)
{
    setObjectName(QStringLiteral("videoTilesPage"));
    setMinimumSize(176, 40);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    for (int i = 0; i < MAX_TILES; ++i)
        SetCaption(i);
    SetTimer(GetSafeHwnd(), TIMER_BIT_RATES, BIT_RATE_MS);
    SetTimer(GetSafeHwnd(), TIMER_HOVER_BAR, HOVER_BAR_MS);
}

CVideoSubPage::~CVideoSubPage()
{
    KillTimer(GetSafeHwnd(), TIMER_BIT_RATES);
    KillTimer(GetSafeHwnd(), TIMER_HOVER_BAR);
}

int CVideoSubPage::SlotOf(std::uint32_t uid) const
{
    for (int i = 0; i < MAX_TILES; ++i) {
        // The used flag has to be tested too, because a freed slot can keep its old uid.
        if (m_tiles[static_cast<std::size_t>(i)].used && m_tiles[static_cast<std::size_t>(i)].uid == uid)
            return i;
    }
    return -1;
}

std::uint32_t CVideoSubPage::BitRateOf(std::uint32_t uid) const
{
    const int slot = SlotOf(uid);
    return slot < 0 ? 0 : m_tiles[static_cast<std::size_t>(slot)].bitRate;
}

int CVideoSubPage::AddTile(std::uint32_t uid, const std::string& nick, int kind)
{
    for (int i = 0; i < MAX_TILES; ++i) {
        Tile& tile = m_tiles[static_cast<std::size_t>(i)];
        if (tile.used)
            continue;
        tile.used = true;
        tile.uid = uid;
        tile.nick = nick;
        tile.bitRate = 0;
        // The stream starts at once in the rectangle the current layout gave this slot; the local
        // picture gets the hidden one.
        m_host.AddAvRelayStream(m_roomId, uid, GetSafeHwnd(), kHiddenRect, tile.rect, 0, 0, 0);
        // Kind 1 also registers a relay source, so RemoveTile must be called with the same kind to
        // take it away again.
        if (kind == 1)
            m_host.AddAvRelaySource(m_roomId, uid, 0);
        ++m_tileCount;
        SetCaption(i);
        update();
        return 1;
    }
    qCInfo(lcMeeting) << "no free tile for the video of" << uid << "; it is not shown";
    return 0;
}

void CVideoSubPage::RemoveTile(std::uint32_t uid, int kind)
{
    const int slot = SlotOf(uid);
    if (slot < 0)
        return;
    Tile& tile = m_tiles[static_cast<std::size_t>(slot)];
    tile.used = false;
    m_host.RemoveAvRelayStream(m_roomId, uid, 0);
    if (kind == 1)
        m_host.RemoveAvRelaySource(m_roomId, uid, 0);
    --m_tileCount;
    SetCaption(slot);
    // The full tile was showing the member who leaves, so the full view command is sent before
    // another member moves into this slot.
    if (uid == m_selUid && m_fullTile)
        Send(ID_FULL_VIEW);
    CompactTiles(slot);
    update();
}

void CVideoSubPage::CompactTiles(int hole)
{
    // The last used tile fills the hole and the others stay put: with slots 0 to 4 in use and slot
    // 1 freed, the member of slot 4 moves to 1. If nothing is used above the hole, there is
    // nothing to move.
    int highest = -1;
    for (int i = MAX_TILES - 1; i > hole; --i) {
        if (m_tiles[static_cast<std::size_t>(i)].used) {
            highest = i;
            break;
        }
    }
    if (highest < 0)
        return;
    Tile& from = m_tiles[static_cast<std::size_t>(highest)];
    Tile& to = m_tiles[static_cast<std::size_t>(hole)];
    // An enlarged member keeps its picture there and gets the new tile back later.
    if (!m_zoomHook || !m_zoomHook(from.uid, to.rect))
        m_host.SetVideoRect(m_roomId, from.uid, kHiddenRect, to.rect, 0, GetSafeHwnd());
    to.used = true;
    to.uid = from.uid;
    to.nick = from.nick;
    to.bitRate = from.bitRate;
    // Empties the slot but keeps its rectangle, which is part of the layout and is needed for the
    // placeholder and the next member.
    from = Tile{false, 0, {}, 0, from.rect, {}};
    SetCaption(hole);
    SetCaption(highest);
}

void CVideoSubPage::SetLayout(int mode)
{
    m_layoutMode = mode;
    PlaceTiles();
    ApplyTilePositions();
    setVisible(mode != LIST_HIDDEN);
    update();
}

void CVideoSubPage::PlaceTiles()
{
    // Resetting all slots first leaves those beyond the new layout hidden; a mode without a case
    // below hides them all.
    for (Tile& tile : m_tiles)
        tile.rect = kHiddenRect;
    const int L = 0;
    const int T = 0;
    const int R = width();
    const int B = height();
    const int W = R - L;
    const int H = B - T;
    const auto set = [&](int i, RECT rect) { m_tiles[static_cast<std::size_t>(i)].rect = rect; };
    // Fills row by row. For side 3, W 300 and H 240, slot 4 is column 1, row 1: left 101, right
    // 200, top 80 plus the caption height, bottom 161. With side 6 it writes slots 0 to 35, so
    // MAX_TILES must be at least 36.
    const auto grid = [&](int side) {
        for (int i = 0; i < side * side; ++i) {
            const int col = i % side;
            const int row = i / side;
            const int left = L + (W / side + 1) * col;
            const int top = T + (H / side) * row + CAPTION_HEIGHT;
            set(i, Rect(left, top, left + W / side - 1, top + H / side - CAPTION_HEIGHT + 1));
        }
        m_rowCount = side * side;
    };
    const int h = ROW_PICTURE_HEIGHT;
    switch (m_layoutMode) {
    case LIST:
        // Counts the whole rows that fit, each a picture plus its caption, up to MAX_TILES.
        // LIST_HIDDEN shares the loop below but keeps the row count it finds.
        m_rowCount = std::min(H / (h + CAPTION_HEIGHT), MAX_TILES);
        [[fallthrough]];
    case LIST_HIDDEN:
        for (int i = 0; i < m_rowCount; ++i) {
            const int top = T + CAPTION_HEIGHT + (h + CAPTION_HEIGHT) * i;
            set(i, Rect(L, top, R, top + h));
        }
        break;
    case FOUR:
        grid(2);
        break;
    case NINE:
        grid(3);
        break;
    case THIRTY_SIX:
        grid(6);
        break;
    // Slot 0 takes two thirds of each side, and the rest run down the right edge and along the
    // bottom. With W and H both 300, slot 0 is 0,20 to 199,200 and slot 1 is 201,20 to 300,99.
    case ONE_AND_FIVE:
        set(0, Rect(L, T + 20, L + 2 * W / 3 - 1, T + 2 * H / 3));
        set(1, Rect(L + 2 * W / 3 + 1, T + 20, R, T + H / 3 - 1));
        set(2, Rect(L + 2 * W / 3 + 1, T + H / 3 + 20 + 1, R, T + 2 * H / 3 - 1));
        set(3, Rect(L + 2 * W / 3 + 1, T + 2 * H / 3 + 20 + 1, R, B));
        set(4, Rect(L, T + 2 * H / 3 + 20 + 1, L + W / 3 - 1, B));
        set(5, Rect(L + W / 3 + 1, T + 2 * H / 3 + 20 + 1, L + 2 * W / 3 - 1, B));
        m_rowCount = 6;
        break;
    default:
        break;
    }
}

void CVideoSubPage::ApplyTilePositions()
{
    for (const Tile& tile : m_tiles) {
        if (tile.used)
            m_host.SetVideoRect(m_roomId, tile.uid, kHiddenRect, tile.rect, 0, GetSafeHwnd());
    }
}

void CVideoSubPage::RefreshBitRates()
{
    // Just the slots of the current layout are asked; a member beyond them keeps the last figure.
    for (int i = 0; i < m_rowCount && i < MAX_TILES; ++i) {
        Tile& tile = m_tiles[static_cast<std::size_t>(i)];
        if (!tile.used)
            continue;
        tile.bitRate = m_host.TakeVideoBytes(m_roomId, tile.uid, 0) * 8;
        SetCaption(i);
    }
    update();
}

void CVideoSubPage::RemoveAllStreams()
{
    for (Tile& tile : m_tiles) {
        if (!tile.used)
            continue;
        m_host.RemoveAvRelayStream(m_roomId, tile.uid, 0);
        // The kind given to AddTile is not stored, so the source is removed for each used tile
        // whether or not one was added.
        m_host.RemoveAvRelaySource(m_roomId, tile.uid, 0);
        tile.used = false;
    }
    m_tileCount = 0;
}

void CVideoSubPage::SetCaption(int slot)
{
    Tile& tile = m_tiles[static_cast<std::size_t>(slot)];
    // The rate is in bits and is divided by 1024: 16000 bytes become 128000 bits and read as
    // 125.0kb/s.
    tile.caption = tile.used ? QStringLiteral("%1 视频带宽:%2kb/s")
                                   .arg(GbkToQString(tile.nick))
                                   .arg(static_cast<double>(tile.bitRate) / 1024.0, 0, 'f', 1)
                             : QStringLiteral("暂无视频");
}

LRESULT CVideoSubPage::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CVideoSubPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == TIMER_BIT_RATES)
        RefreshBitRates();
    if (nIDEvent == TIMER_HOVER_BAR) {
        // The hover bar is made once, so its timer ends at the first tick.
        KillTimer(GetSafeHwnd(), TIMER_HOVER_BAR);
        CreateHoverBar();
    }
}

void CVideoSubPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The full tile follows the page over the whole screen.
    if (m_fullTile)
        EnterFullTile(RECT{-1, -3, width() + 3, height() + 3});
    else if (m_layoutMode >= 0)
        SetLayout(m_layoutMode);
}

void CVideoSubPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The full tile is the hub's to draw.
    if (m_fullTile) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.fillRect(rect(), kBackground);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    painter.setFont(font);
    for (const Tile& tile : m_tiles) {
        const RECT& r = tile.rect;
        if (r.right - r.left <= 1)
            continue;
        const QRect picture(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const QRect band(r.left, r.top - CAPTION_HEIGHT, r.right - r.left, CAPTION_HEIGHT);
        // A used tile's picture area is left to the host's drawing; just an empty slot gets the
        // placeholder colour.
        if (!tile.used)
            painter.fillRect(picture, kPlaceholder);
        painter.setPen(kLine);
        // A one pixel pen draws a rectangle's right and bottom edges just outside its size, so the
        // frame is taken in by one to stay within the tile.
        painter.drawRect(band.united(picture).adjusted(0, 0, -1, -1));
        painter.drawLine(band.bottomLeft(), band.bottomRight());
        painter.setPen(Qt::black);
        painter.drawText(band.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, tile.caption);
    }
}
