/*
 * Keeps file transfer items in two separate lists. Stacked items share one spot, and
 * m_pCurrentItem is the one on view; direct items stand in a column and are hidden where they do
 * not fit. Removing an item closes its widget and drops its entry, after which another stacked
 * item comes up or the column closes the gap. Once removal empties the direct list, m_onEmptied is
 * called.
 */
#include "FilePage.h"

#include "ChatSideOwner.h"
#include "InterfaceColors.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kItemLeft = 3;
constexpr int kItemTop = 1;
constexpr int kItemGap = 2;
// The kind is part of a direct item's key, so the same serial may stand once for sending and once
// for receiving.
constexpr int kSending = 1;
constexpr int kReceiving = 2;

} // namespace

CFilePage::CFilePage(IChatSideOwner* owner, QWidget* parent) : QWidget(parent), m_pOwner(owner)
{
    setObjectName(QStringLiteral("filePage"));
    m_stcCaption = new QLabel(QStringLiteral("文件发送"), this);
    m_stcCaption->setObjectName(QStringLiteral("static1399"));
    m_stcCaption->hide();
}

CFilePage::~CFilePage() = default;

// The newest item takes the spot; the one before is hidden, not closed, and keeps running in the
// list.
CFileTransSubPage* CFilePage::AddStacked(std::uint32_t serial)
{
    StackedEntry entry;
    // The count before this item, so the first gets 0. Lookups go by serial and not by this
    // number.
    entry.number = static_cast<std::uint16_t>(m_nStackedCount);
    entry.serial = serial;
    ++m_nStackedCount;
    auto* item = new CFileTransSubPage(this);
    item->move(kItemLeft, kItemTop);
    if (m_pCurrentItem)
        m_pCurrentItem->hide();
    m_pCurrentItem = item;
    m_nCurrentNumber = entry.number;
    m_nCurrentSerial = serial;
    item->show();
    entry.item = item;
    m_stackedItems.push_back(entry);
    show();
    return item;
}

void CFilePage::AddSessionItem(DirectTransferSession* session, std::uint32_t serial)
{
    // The item is already listed when it is initialised, so an end reported that early would still
    // find its entry.
    AddStacked(serial)->InitSession(session, serial);
}

void CFilePage::AddFexItem(const FexItemSpec& spec)
{
    AddStacked(spec.serial)->InitFex(spec);
}

// An unknown serial is ignored. With serials 7, 8 and 9 stacked and 9 on view, removing 8 changes
// nothing visible, while removing 9 brings up 7, the oldest.
void CFilePage::EraseStacked(std::uint32_t serial, bool closeItem)
{
    auto it = std::find_if(m_stackedItems.begin(), m_stackedItems.end(),
                           [serial](const StackedEntry& entry) { return entry.serial == serial; });
    if (it == m_stackedItems.end())
        return;
    // Settled before the item is closed and the entry erased, since neither can be compared
    // afterwards.
    const bool current = it->item == m_pCurrentItem;
    if (closeItem && it->item)
        it->item->Close();
    m_stackedItems.erase(it);
    --m_nStackedCount;
    if (!current)
        return;
    m_pCurrentItem = nullptr;
    if (m_stackedItems.empty())
        return;
    const StackedEntry& first = m_stackedItems.front();
    m_pCurrentItem = first.item;
    m_nCurrentNumber = first.number;
    m_nCurrentSerial = first.serial;
    if (m_pCurrentItem)
        m_pCurrentItem->show();
}

void CFilePage::RemoveItem(std::uint32_t serial)
{
    EraseStacked(serial, true);
}

void CFilePage::DropItem(std::uint32_t serial)
{
    EraseStacked(serial, true);
}

void CFilePage::OnStackedItemEnded(CFileTransSubPage* item, int code)
{
    // Serial, direction and path are copied first because EraseStacked closes the item, and the
    // owner is told only after that.
    const std::uint32_t serial = item->Serial();
    const int direction = item->Direction();
    const std::string path = item->Path();
    EraseStacked(serial, true);
    if (m_pOwner)
        m_pOwner->OnFileItemEnded(serial, direction, path.c_str(), code);
}

void CFilePage::AddDirect(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial, int kind)
{
    auto* item = new CFileTransSubPage(this);
    m_nItemHeight = item->height();
    DirectEntry entry;
    entry.item = item;
    entry.peerUid = peerUid;
    entry.serial = serial;
    entry.kind = kind;
    m_directItems.push_back(entry);
    // The entry is listed and placed before StartDirect, so a transfer that ends during its start
    // can be found and removed.
    PlaceDirectItems();
    item->StartDirect(path, length, peerUid, serial, kind == kSending ? 1 : 0);
}

void CFilePage::AddSendItem(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial)
{
    AddDirect(path, length, peerUid, serial, kSending);
}

void CFilePage::AddRecvItem(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial)
{
    AddDirect(path, length, peerUid, serial, kReceiving);
}

// Entries whose widget is gone take up no slot. With items 60 high the tops are 1, 63 and 125; in
// a page of 130 the third would end at 185 and is hidden. It stays in the list and appears once an
// earlier one goes or the page grows.
void CFilePage::PlaceDirectItems()
{
    int index = 0;
    for (const DirectEntry& entry : m_directItems) {
        if (!entry.item)
            continue;
        const int y = (m_nItemHeight + kItemGap) * index++ + kItemTop;
        entry.item->move(kItemLeft, y);
        entry.item->setVisible(y + m_nItemHeight <= height());
    }
}

void CFilePage::RemoveDirectItem(std::int32_t serial, int kind)
{
    auto it = std::find_if(m_directItems.begin(), m_directItems.end(),
                           [&](const DirectEntry& entry) { return entry.serial == serial && entry.kind == kind; });
    if (it == m_directItems.end())
        return;
    if (it->item)
        it->item->Close();
    // Searches again instead of using the iterator, because closing the item may already have led
    // to the entry's removal. In that case the call finds nothing and returns.
    RemoveDirectEntry(serial, kind);
}

void CFilePage::RemoveSendItem(std::int32_t serial)
{
    RemoveDirectItem(serial, kSending);
}

void CFilePage::RemoveRecvItem(std::int32_t serial)
{
    RemoveDirectItem(serial, kReceiving);
}

// Drops the entry without closing its widget. m_onEmptied runs only when this call removed the
// last entry, not when the serial was unknown.
void CFilePage::RemoveDirectEntry(std::int32_t serial, int kind)
{
    auto it = std::find_if(m_directItems.begin(), m_directItems.end(),
                           [&](const DirectEntry& entry) { return entry.serial == serial && entry.kind == kind; });
    if (it == m_directItems.end())
        return;
    m_directItems.erase(it);
    if (!m_directItems.empty()) {
        PlaceDirectItems();
        return;
    }
    if (m_onEmptied)
        m_onEmptied();
}

void CFilePage::CancelAll()
{
    // Stopping an item may call back into the list: work on a copy and empty the list first.
    std::vector<DirectEntry> items;
    // With the list empty, a stopping item that calls RemoveDirectEntry finds nothing, so
    // m_onEmptied is not called from there. Stacked items are left alone.
    items.swap(m_directItems);
    for (const DirectEntry& entry : items) {
        if (!entry.item)
            continue;
        entry.item->Stop();
        entry.item->Close();
    }
}

// An entry whose widget has been destroyed yields a null pointer, so callers must check each one.
std::vector<CFileTransSubPage*> CFilePage::DirectItems() const
{
    std::vector<CFileTransSubPage*> items;
    for (const DirectEntry& entry : m_directItems)
        items.push_back(entry.item.data());
    return items;
}

void CFilePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceDirectItems();
}

void CFilePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, InterfaceColors::Color(InterfaceColors::kChatSidePage));
    p.setPen(InterfaceColors::Color(InterfaceColors::kFrame));
    // Left, bottom and right edges only; the top stays open.
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
