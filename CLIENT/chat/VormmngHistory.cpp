#include "VormmngHistory.h"

#include "ChatRecordText.h"
#include "GbkText.h"
#include "Vormmng.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kRecordBufferSize = 20480;

struct ShownRecord {
    std::string timenow;
    std::uint32_t folder;
    std::uint32_t number;
    std::string text;
};

std::vector<ShownRecord> ReadFolder(std::uint32_t uid, std::uint32_t folder)
{
    std::vector<ShownRecord> records;
    std::vector<char> buffer(kRecordBufferSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(uid, folder, buffer.data(), buffer.size(), &number); more;
         more = VormmngNextRecord(uid, folder, buffer.data(), buffer.size(), &number)) {
        ChatRecordText record;
        if (!ReadChatRecord(buffer.data(), &record))
            continue;
        const std::string line = std::to_string(record.src) + "  " + RecordTimeText(record.timenow) + "\n"
                                 + RecordDisplayText(record.plain, record.picturePositions);
        records.push_back({record.timenow, folder, number, line});
    }
    return records;
}

std::map<std::pair<std::uint32_t, std::uint32_t>, QPointer<QDialog>>& OpenWindows()
{
    static std::map<std::pair<std::uint32_t, std::uint32_t>, QPointer<QDialog>> windows;
    return windows;
}

} // namespace

bool VormmngShowHistory(std::uint32_t uid, std::uint32_t peer)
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
    std::stable_sort(records.begin(), records.end(), [](const ShownRecord& a, const ShownRecord& b) {
        return a.timenow != b.timenow ? a.timenow > b.timenow : a.number > b.number;
    });

    QPointer<QDialog>& window = OpenWindows()[{uid, peer}];
    if (!window) {
        window = new QDialog;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("VormmngHistory"));
        window->setWindowTitle(peer != 0 ? QStringLiteral("消息管理器 - %1").arg(peer) : QStringLiteral("消息管理器"));
        window->resize(480, 400);
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(new QListWidget(window));
    }
    auto* list = window->findChild<QListWidget*>();
    list->clear();
    for (const ShownRecord& record : records)
        list->addItem(GbkToQString(record.text));
    window->show();
    window->raise();
    return true;
}
