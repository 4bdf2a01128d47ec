/*
 * Stores, lists, quotes, shows and deletes the chat records kept with this peer. The message store
 * is opened around direct reads and writes and closed again on each path that opened it. The
 * records panel holds only texts and keys; the rows behind the keys live in m_recordRows, so both
 * must be trimmed and cleared together. When earlier messages are shown, they form a grey block in
 * the history, and received ones are remembered so that a later delivery of the same message can
 * remove its copy.
 */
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

// Direction 1 means received. With own number 1000 and peer 2000 it stores src 2000 and dst 1000,
// any other direction the reverse; tid is msg_2000 both ways. Returns 1 when the record was added,
// 0 on any failure, and a null content is stored as empty text.
int CChatDlg::AddLocalRecord(const char* content, int direction)
{
    const std::string own = std::to_string(g_dwLoginUid);
    const std::string peer = std::to_string(m_nAddr);
    const std::string tid = "msg_" + peer;
    const std::string timenow = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    // The chain stops at the first field that cannot be added, and nothing is stored then. It runs
    // before the store is opened, so this return has nothing to close.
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
        AppMessageBox(
            QStringLiteral("    目前您的对话框处于最大化状态，无法查看呼叫记录，\r\n请恢复为正常状态后再查看。"), this,
            MB_OK | MB_ICONINFORMATION);
        if (m_editInput)
            m_editInput->setFocus();
        return;
    }
    // Built on first use and kept afterwards, so later clicks only show or hide it. Its callback
    // quotes the record whose key it is given.
    if (!m_pRecordsPanel)
        m_pRecordsPanel = new CChatRecordsPanel(this, [this](quintptr key) { QuoteRecord(key); });
    m_bRecordsShown = m_bRecordsShown ? 0 : 1;
    m_pRecordsPanel->FollowOwner();
    m_pRecordsPanel->setVisible(m_bRecordsShown != 0);
    const std::string peerName = QStringToGbk(PeerDisplayName());
    // Runs on hiding as well as on showing, so the list also takes in new records when it is being
    // closed.
    for (const ChatRecordRow* row : m_recordRows.ReadNewer(m_nAddr, peerName, CChatRecordsPanel::kMaxItems))
        m_pRecordsPanel->AddItem(GbkToQString(row->nameLine), GbkToQString(row->shown), CChatRecordRows::KeyOf(*row));
    // Each item the panel gives up also drops its row; otherwise the rows would grow with records
    // no longer listed.
    m_pRecordsPanel->KeepNewest([this](quintptr key) { m_recordRows.Drop(key); });
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::QuoteRecord(quintptr key)
{
    // The row may have been dropped since the item was listed, so the key is looked up anew.
    const ChatRecordRow* row = m_recordRows.Find(key);
    if (!row || !m_editInput)
        return;
    const ChatRecordRow& item = *row;
    // A draft already in the box is kept, and the quote starts on a new line after it.
    if (!m_editInput->GetMessageText().empty())
        m_editInput->AppendTextWithEmoticons("\r\n", m_cfInput);
    m_editInput->AppendTextWithEmoticons(item.nameLine + "\r\n", m_cfInput);
    m_editInput->AppendTextWithPictures(item.text, m_cfInput, item.paths.data(), item.positions.data(),
                                        static_cast<int>(item.paths.size()));
    m_editInput->setFocus();
}

void CChatDlg::OnHistoryViewer()
{
    // In a broadcast window the viewer gets peer 0 and no peer name. The callback captures this
    // window, so it must not be called after the window is gone.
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
    const int answer =
        Prompter().MessageBox(this, question, QStringLiteral("警告"), MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2);
    if (m_editInput)
        m_editInput->setFocus();
    // The store is opened only after the user agrees, so a refusal leaves nothing to close.
    if (answer != IDOK || !OpenMessageStore(g_dwLoginUid))
        return;
    VormmngDeleteFolder(g_dwLoginUid, m_nAddr);
    if (m_pRecordsPanel)
        m_pRecordsPanel->Clear();
    // The panel's keys refer to these rows, so the two are emptied together.
    m_recordRows.Clear();
    CloseMessageStore(g_dwLoginUid);
}

void CChatDlg::ShowEarlierConversation()
{
    CChatRichEd* history = HistoryEdit();
    // Opening the store is the last test: when an earlier one fails, nothing has been opened.
    if (m_nBroadcast != 0 || !history || !OpenMessageStore(g_dwLoginUid))
        return;
    std::vector<VormmngRecord> newest;
    const bool read = VormmngNewestRecords(g_dwLoginUid, m_nAddr, CChatRecordsPanel::kMaxItems, newest);
    CloseMessageStore(g_dwLoginUid);
    if (!read)
        return;

    QTextCharFormat earlier = m_history.NoticeFormat();
    earlier.setForeground(kEarlierColour);
    // A Qt document counts its final paragraph separator too, so an empty one has 1 character and
    // the block starts at 0. Taking one off gives the position where the next text goes.
    const int blockStart = history->document()->characterCount() - 1;
    for (const VormmngRecord& stored : newest) {
        ChatRecordText record;
        if (!ReadChatRecord(stored.text.c_str(), &record))
            continue;
        // This is the counterpart of AddLocalRecord, which puts the own number in dst for received
        // messages.
        const bool received = record.dst == g_dwLoginUid;
        const std::string name = received ? QStringToGbk(PeerDisplayName()) : std::string(g_Settings.szSignName);
        const int start = history->document()->characterCount() - 1;
        history->AppendTextWithEmoticons(name + ' ' + RecordTimeText(record.timenow) + "\r\n",
                                         received ? m_history.PeerNameFormat() : m_history.OwnNameFormat());
        AppendEarlierText(record, earlier);
        // Only received messages are registered, with the start of their name line, because
        // OnPeerText looks for copies of those alone.
        if (received)
            m_earlierTexts.KeepReceived(*history->document(), start, record.timenow, record.plain);
    }
    // Nothing was appended, either because there were no records or because none could be read, so
    // the closing line is left out.
    if (history->document()->characterCount() - 1 == blockStart)
        return;
    history->AppendTextWithEmoticons(Utf8ToGbk("———— 以上是历史消息 ————\r\n"), earlier);
    m_earlierTexts.KeepBlock(*history->document(), blockStart);
}

void CChatDlg::AppendEarlierText(const ChatRecordText& record, const QTextCharFormat& format)
{
    // Pictures sent and received are kept in the picture folder; one whose file is gone stays a word.
    std::vector<std::string> paths(record.pictureNames.size());
    // kept[i] is true only when a path could be built and the file is there. The display text is
    // made from these flags, so they have to be complete first.
    std::vector<bool> kept(record.pictureNames.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        kept[i] = UserPicturePath(g_dwLoginUid, record.pictureNames[i], &paths[i])
            && QFileInfo(GbkToQString(paths[i])).isFile();
    RecordDisplay display = RecordDisplayWithPictures(record.plain, record.picturePositions, kept);
    // Local records end with their own line break; one is enough.
    while (!display.text.empty() && (display.text.back() == '\n' || display.text.back() == '\r'))
        display.text.pop_back();
    // A negative position marks a picture that is not shown. With positions 4, -1 and 9 the first
    // and third paths go on, paired with 4 and 9, so both lists stay in step.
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
