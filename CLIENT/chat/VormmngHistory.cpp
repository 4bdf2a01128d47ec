/*
 * Reads stored chat records and lists them in a read-only window, one window per user and peer or
 * group. Both entry points open their store, copy every readable record into ShownRecord values,
 * close the store and only then hand the list to ShowRecords. The peer history is sorted here
 * because it can merge several folders; group messages keep the order in which the store returns
 * them. OpenWindows remembers the dialogs, so a repeated call refills the open one.
 */
#include "VormmngHistory.h"

#include "ChatRecordText.h"
#include "ChatRichEd.h"
#include "GbkText.h"
#include "Vormmng.h"

#include <QDialog>
#include <QPointer>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Room for one record; each read loop reuses a single buffer of this size.
constexpr std::size_t kRecordBufferSize = 20480;

struct ShownRecord {
    std::string timenow;
    std::uint32_t folder;
    std::uint32_t number;
    std::uint32_t src;
    std::string text; // GBK, with the picture places marked
};

// The result holds its own strings, so the caller may overwrite the buffer with the next record.
// Text that does not parse gives nullopt.
std::optional<ShownRecord> ShownOf(const char* text, std::uint32_t folder, std::uint32_t number)
{
    ChatRecordText record;
    if (!ReadChatRecord(text, &record))
        return std::nullopt;
    return ShownRecord{record.timenow, folder, number, record.src,
                       RecordDisplayText(record.plain, record.picturePositions)};
}

QTextCharFormat LineFormat(const QColor& colour)
{
    QTextCharFormat format;
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    font.setStyleHint(QFont::SansSerif);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

// Needs the user's record store to be open already. The loop is steered by the store's answer and
// not by the parsing, so an unreadable record is left out and reading goes on.
std::vector<ShownRecord> ReadFolder(std::uint32_t uid, std::uint32_t folder)
{
    std::vector<ShownRecord> records;
    std::vector<char> buffer(kRecordBufferSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(uid, folder, buffer.data(), buffer.size(), &number); more;
         more = VormmngNextRecord(uid, folder, buffer.data(), buffer.size(), &number)) {
        if (auto shown = ShownOf(buffer.data(), folder, number))
            records.push_back(std::move(*shown));
    }
    return records;
}

// The open windows by what they show: the user, the kind (0 a peer, 1 a group), then the peer or the group's
// two ids.
using WindowKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// An entry outlives its window: a closed dialog deletes itself, its QPointer turns null, and the
// next request for that key builds a new dialog in the same slot.
std::map<WindowKey, QPointer<QDialog>>& OpenWindows()
{
    static std::map<WindowKey, QPointer<QDialog>> windows;
    return windows;
}

void ShowRecords(const WindowKey& key, const QString& title, const std::vector<ShownRecord>& records,
                 const HistoryNameOf& nameOf)
{
    // Indexing adds a null pointer for a new key, so a first call and a call after closing take
    // the same path below.
    QPointer<QDialog>& window = OpenWindows()[key];
    if (!window) {
        window = new QDialog;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("VormmngHistory"));
        window->setWindowTitle(title);
        window->resize(480, 400);
        auto* layout = new QVBoxLayout(window);
        auto* view = new CChatRichEd(window);
        view->setReadOnly(true);
        view->SetDisplayOnly(1);
        view->setLineWrapMode(QTextEdit::WidgetWidth);
        layout->addWidget(view);
    }
    // Looked up instead of remembered, as an already open dialog skips the block that creates the
    // view.
    auto* view = window->findChild<CChatRichEd*>();
    view->clear();
    const QTextCharFormat nameFormat = LineFormat(QColor(0, 0, 255));
    const QTextCharFormat textFormat = LineFormat(Qt::black);
    for (const ShownRecord& record : records) {
        // Calling an empty std::function throws, so the missing callback is tested first; a
        // missing or empty name falls back to the number of the sender.
        std::string name = nameOf ? nameOf(record.src) : std::string();
        if (name.empty())
            name = std::to_string(record.src);
        view->AppendTextWithEmoticons(name + "  " + RecordTimeText(record.timenow) + "\r\n", nameFormat);
        view->AppendTextWithEmoticons(record.text + "\r\n", textFormat);
    }
    // Appending leaves the view at the end; this brings it back to the first record.
    view->moveCursor(QTextCursor::Start);
    window->show();
    window->raise();
}

} // namespace

bool VormmngShowHistory(std::uint32_t uid, std::uint32_t peer, const HistoryNameOf& nameOf)
{
    if (!VormmngOpenRecords(uid))
        return false;
    std::vector<std::uint32_t> folders;
    if (peer != 0)
        folders.push_back(peer);
    else
        VormmngRecordFolders(uid, &folders);
    std::vector<ShownRecord> records;
    for (std::uint32_t folder : folders) {
        std::vector<ShownRecord> more = ReadFolder(uid, folder);
        records.insert(records.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    VormmngCloseRecords(uid, 0);
    // Times compare as strings, larger first; equal times put the higher record number first.
    // Records equal in both keep their folder order.
    std::stable_sort(records.begin(), records.end(), [](const ShownRecord& a, const ShownRecord& b) {
        return a.timenow != b.timenow ? a.timenow > b.timenow : a.number > b.number;
    });

    const std::string peerName = peer != 0 && nameOf ? nameOf(peer) : std::string();
    const QString shownPeer = peerName.empty() ? QString::number(peer) : GbkToQString(peerName);
    // The second key field keeps peers and groups apart: peer 5 is {uid, 0, 5, 0}, group 5/0 is
    // {uid, 1, 5, 0}. Peer 0, meaning all peers, has a window of its own.
    ShowRecords({uid, 0, peer, 0},
                peer != 0 ? QStringLiteral("消息管理器 - %1").arg(shownPeer) : QStringLiteral("消息管理器"), records,
                nameOf);
    return true;
}

bool VormmngShowGroupHistory(std::uint32_t uid, std::uint32_t groupIdA, std::uint32_t groupIdB,
                             const HistoryNameOf& nameOf)
{
    if (!VormmngOpenGroupMessages(uid))
        return false;
    std::vector<ShownRecord> records;
    std::vector<char> buffer(kRecordBufferSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstGroupMessage(groupIdA, groupIdB, buffer.data(), buffer.size(), &number); more;
         more = VormmngNextGroupMessage(groupIdA, groupIdB, buffer.data(), buffer.size(), &number)) {
        if (auto shown = ShownOf(buffer.data(), 0, number))
            records.push_back(std::move(*shown));
        else
            qWarning("stored message %u of group %u/%u cannot be read; skipped", number, groupIdA, groupIdB);
    }
    VormmngCloseGroupMessages(uid, 0);
    ShowRecords({uid, 1, groupIdA, groupIdB}, QStringLiteral("消息管理器 - 服装群消息记录"), records, nameOf);
    return true;
}
