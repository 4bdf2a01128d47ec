#include "ChatDlg.h"

#include "ChatPictureFolders.h"
#include "ChatRecordText.h"
#include "ChatRecordsPanel.h"
#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "Prompter.h"
#include "UserSettings.h"
#include "Vormmng.h"
#include "VormmngHistory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextCursor>

#include <vector>

namespace {

const QColor kEarlierColour(128, 128, 128);

} // namespace

int CChatDlg::AddLocalRecord(const char* content, int direction)
{
    const std::string own = std::to_string(g_dwLoginUid);
    const std::string peer = std::to_string(m_nAddr);
    const std::string tid = "msg_" + peer;
    const std::string timenow = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    if (!CommandMessageBegin(wire.data(), wire.size(), "MSG")
        || !CommandMessageAddField(wire.data(), wire.size(), "tid", tid.c_str())
        || !CommandMessageAddField(wire.data(), wire.size(), "src", (direction == 1 ? peer : own).c_str())
        || !CommandMessageAddField(wire.data(), wire.size(), "dst", (direction == 1 ? own : peer).c_str())
        || !CommandMessageAddField(wire.data(), wire.size(), "type", "txt")
        || !CommandMessageAddField(wire.data(), wire.size(), "timenow", timenow.c_str())
        || !CommandMessageAddField(wire.data(), wire.size(), "content", content ? content : ""))
        return 0;
    if (!OpenMessageStore(g_dwLoginUid))
        return 0;
    std::uint32_t number = 0;
    const bool added = VormmngAddRecord(g_dwLoginUid, m_nAddr, wire.data(), &number);
    CloseMessageStore(g_dwLoginUid);
    return added ? 1 : 0;
}

CChatRecordsPanel* CChatDlg::RecordsPanel() const
{
    return m_pRecordsPanel;
}

void CChatDlg::OnRecords()
{
    if (m_bMaximized) {
        AppMessageBox(QStringLiteral("    目前您的对话框处于最大化状态，无法查看呼叫记录，\r\n请恢复为正常状态后再查看。"), this,
                      MB_OK | MB_ICONINFORMATION);
        if (m_editInput)
            m_editInput->setFocus();
        return;
    }
    if (!m_pRecordsPanel)
        m_pRecordsPanel = new CChatRecordsPanel(this, [this](quintptr key) { QuoteRecord(key); });
    m_bRecordsShown = m_bRecordsShown ? 0 : 1;
    m_pRecordsPanel->FollowOwner();
    m_pRecordsPanel->setVisible(m_bRecordsShown != 0);
    LoadRecords(g_dwLoginUid, m_nAddr);
    m_pRecordsPanel->KeepNewest([this](quintptr key) { DropRecordItem(key); });
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::LoadRecords(std::uint32_t uid, std::uint32_t peer)
{
    if (!OpenMessageStore(uid))
        return;
    std::vector<VormmngRecord> page;
    const bool read = VormmngNewestRecords(uid, peer, CChatRecordsPanel::kMaxItems, page);
    CloseMessageStore(uid);
    if (!read)
        return;
    for (const VormmngRecord& record : page) {
        if (record.number <= m_nLastRecordNo)
            continue;
        m_nLastRecordNo = record.number;
        ShowRecord(record.text.c_str());
    }
}

void CChatDlg::ShowRecord(const char* wire)
{
    ChatRecordText record;
    if (!m_pRecordsPanel || !ReadChatRecord(wire, &record))
        return;
    const std::string name = record.dst == g_dwLoginUid ? QStringToGbk(PeerDisplayName()) : std::string(g_Settings.szSignName);
    auto item = std::make_unique<RecordItem>();
    item->nameLine = name + ' ' + RecordTimeText(record.timenow);
    item->text = record.plain;
    for (std::size_t i = 0; i < record.pictureNames.size(); ++i) {
        std::string path;
        // A name that is no bare name of the picture folder is dropped with its picture.
        if (!UserPicturePath(g_dwLoginUid, record.pictureNames[i], &path))
            continue;
        item->paths.push_back(path);
        item->positions.push_back(record.picturePositions[i]);
    }
    const std::string shown = RecordDisplayText(record.plain, record.picturePositions);
    m_pRecordsPanel->AddItem(GbkToQString(item->nameLine), GbkToQString(shown), reinterpret_cast<quintptr>(item.get()));
    m_recordItems.push_back(std::move(item));
}

void CChatDlg::DropRecordItem(quintptr key)
{
    std::erase_if(m_recordItems, [key](const auto& item) { return reinterpret_cast<quintptr>(item.get()) == key; });
}

void CChatDlg::QuoteRecord(quintptr key)
{
    const auto found = std::find_if(m_recordItems.begin(), m_recordItems.end(),
                                    [key](const auto& item) { return reinterpret_cast<quintptr>(item.get()) == key; });
    if (found == m_recordItems.end() || !m_editInput)
        return;
    const RecordItem& item = **found;
    if (!m_editInput->GetMessageText().empty())
        m_editInput->AppendTextWithEmoticons("\r\n", m_cfInput);
    m_editInput->AppendTextWithEmoticons(item.nameLine + "\r\n", m_cfInput);
    m_editInput->AppendTextWithPictures(item.text, m_cfInput, item.paths.data(), item.positions.data(),
                                        static_cast<int>(item.paths.size()));
    m_editInput->setFocus();
}

void CChatDlg::OnHistoryViewer()
{
    VormmngShowHistory(g_dwLoginUid, m_nBroadcast != 0 ? 0 : m_nAddr, [this](std::uint32_t uid) {
        if (uid == g_dwLoginUid)
            return std::string(g_Settings.szSignName);
        return uid == m_nAddr && m_nBroadcast == 0 ? QStringToGbk(PeerDisplayName()) : std::string();
    });
}

void CChatDlg::OnDeleteRecords()
{
    // The question names what goes: this peer's chat records, not the call records it once spoke of.
    const QString question = QStringLiteral("您确实要删除与“%1”的所有聊天记录吗？").arg(PeerDisplayName());
    const int answer = Prompter().MessageBox(this, question, QStringLiteral("警告"),
                                             MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2);
    if (m_editInput)
        m_editInput->setFocus();
    if (answer != IDOK || !OpenMessageStore(g_dwLoginUid))
        return;
    VormmngDeleteFolder(g_dwLoginUid, m_nAddr);
    if (m_pRecordsPanel)
        m_pRecordsPanel->Clear();
    m_recordItems.clear();
    m_nLastRecordNo = 0;
    CloseMessageStore(g_dwLoginUid);
}

void CChatDlg::ShowEarlierConversation()
{
    CChatRichEd* history = HistoryEdit();
    if (m_nBroadcast != 0 || !history || !OpenMessageStore(g_dwLoginUid))
        return;
    std::vector<VormmngRecord> newest;
    const bool read = VormmngNewestRecords(g_dwLoginUid, m_nAddr, CChatRecordsPanel::kMaxItems, newest);
    CloseMessageStore(g_dwLoginUid);
    if (!read)
        return;

    QTextCharFormat earlier = m_cfNotice;
    earlier.setForeground(kEarlierColour);
    const int blockStart = history->document()->characterCount() - 1;
    for (const VormmngRecord& stored : newest) {
        ChatRecordText record;
        if (!ReadChatRecord(stored.text.c_str(), &record))
            continue;
        const bool received = record.dst == g_dwLoginUid;
        const std::string name = received ? QStringToGbk(PeerDisplayName()) : std::string(g_Settings.szSignName);
        const int start = history->document()->characterCount() - 1;
        history->AppendTextWithEmoticons(name + ' ' + RecordTimeText(record.timenow) + "\r\n",
                                         received ? m_cfPeerName : m_cfOwnName);
        AppendEarlierText(record, earlier);
        if (received)
            m_earlierReceived.push_back({record.timenow + record.plain, RangeCursor(start)});
    }
    if (history->document()->characterCount() - 1 == blockStart)
        return;
    history->AppendTextWithEmoticons(Utf8ToGbk("———— 以上是历史消息 ————\r\n"), earlier);
    m_earlierBlock = RangeCursor(blockStart);
}

void CChatDlg::AppendEarlierText(const ChatRecordText& record, const QTextCharFormat& format)
{
    // Pictures sent and received are kept in the picture folder; one whose file is gone stays a word.
    std::vector<std::string> paths(record.pictureNames.size());
    std::vector<bool> kept(record.pictureNames.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        kept[i] = UserPicturePath(g_dwLoginUid, record.pictureNames[i], &paths[i])
            && QFileInfo(GbkToQString(paths[i])).isFile();
    RecordDisplay display = RecordDisplayWithPictures(record.plain, record.picturePositions, kept);
    // Local records end with their own line break; one is enough.
    while (!display.text.empty() && (display.text.back() == '\n' || display.text.back() == '\r'))
        display.text.pop_back();
    std::vector<std::string> shownPaths;
    std::vector<int> shownAt;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (display.shownAt[i] < 0)
            continue;
        shownPaths.push_back(paths[i]);
        shownAt.push_back(display.shownAt[i]);
    }
    HistoryEdit()->AppendMessage(display.text + "\r\n", format, shownPaths.data(), shownAt.data(),
                                 static_cast<int>(shownAt.size()));
}

QTextCursor CChatDlg::RangeCursor(int start) const
{
    QTextDocument* document = HistoryEdit()->document();
    QTextCursor range(document);
    range.setPosition(start);
    range.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
    // Text appended after the range stays out of it.
    range.setKeepPositionOnInsert(true);
    return range;
}

void CChatDlg::DropEarlierCopy(const std::string& timenow, const std::string& plain)
{
    // A text that waited for this window is stored already and so stands among the earlier ones: it goes
    // from there and shows once, as new.
    const std::string key = timenow + plain;
    const auto found = std::find_if(m_earlierReceived.begin(), m_earlierReceived.end(),
                                    [&key](const EarlierText& text) { return text.key == key; });
    if (found == m_earlierReceived.end())
        return;
    found->range.removeSelectedText();
    m_earlierReceived.erase(found);
    if (m_earlierBlock.hasSelection() && m_earlierReceived.empty()) {
        // Nothing earlier is left when all of it were waiting texts: the closing line goes too.
        const QString rest = m_earlierBlock.selectedText();
        if (rest.count(QChar::ParagraphSeparator) <= 1)
            m_earlierBlock.removeSelectedText();
    }
}
