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

#include <vector>

namespace {

constexpr std::size_t kRecordBufferSize = 20480;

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
    std::uint32_t info[2] = {};
    if (!VormmngFolderInfo(uid, peer, info) || info[0] == m_nLastRecordNo) {
        CloseMessageStore(uid);
        return;
    }
    const std::uint32_t newest = info[0];
    std::vector<char> buffer(kRecordBufferSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(uid, peer, buffer.data(), buffer.size(), &number); more;
         more = VormmngNextRecord(uid, peer, buffer.data(), buffer.size(), &number)) {
        if (number <= m_nLastRecordNo)
            continue;
        m_nLastRecordNo = number;
        if (newest - number < static_cast<std::uint32_t>(CChatRecordsPanel::kMaxItems))
            ShowRecord(buffer.data());
    }
    CloseMessageStore(uid);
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
    VormmngShowHistory(g_dwLoginUid, m_nBroadcast != 0 ? 0 : m_nAddr);
}

void CChatDlg::OnDeleteRecords()
{
    const int answer = Prompter().MessageBox(this, QStringLiteral("您确实要删除所有呼叫记录吗？"), QStringLiteral("警告"),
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
