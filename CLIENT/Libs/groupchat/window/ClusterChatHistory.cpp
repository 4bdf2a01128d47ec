/*
 * Loads a group's stored messages, lists them in the docked history window, quotes one into the
 * input box and deletes them. The list is filled from the group's in-memory history, so
 * LoadStoredHistory has to run before older messages can appear. A row carries the store record
 * number of its message; quoting takes that number from the selected row, reads the record from
 * the store again and passes its plain text and pictures to InsertIntoInput. Deleting clears the
 * store, the memory list and the rows in that order.
 */
#include "ClusterChatDlg.h"

#include "ChatMarkup.h"
#include "ChatRichEd.h"
#include "ClusterInputBar.h"
#include "ClusterSidePanels.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "IClusterService.h"
#include "Prompter.h"
#include "Vormmng.h"
#include "lists/OwnerDrawListBox.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcClusterHistory, "vorlan.groups.chat.history")

namespace {

// Upper bound on the history entries walked in one fill of the list.
constexpr std::size_t kHistoryRows = 50;

// The buffer holds as many bytes as the markup plus a terminator. The result ends at the first
// zero byte, as it is built from a C string.
std::string PlainText(ChatFontStyle** font, const char* markup)
{
    std::vector<char> plain(std::strlen(markup) + 1);
    ParseChatMarkup(font, plain.data(), plain.size(), markup);
    return plain.data();
}

} // namespace

void ClusterChatDlg::LoadStoredHistory()
{
    // Loading only into an empty history keeps a second call from adding the same messages again.
    if (HasManagerAndGroup() && m_group->history.empty())
        GroupStore::LoadHistory(*m_group);
}

void ClusterChatDlg::ToggleHistoryWindow()
{
    if (isMaximized()) {
        Prompter().MessageBox(this,
                              QStringLiteral("目前您的对话框处于最大化状态，无法查看交谈记录，\r\n请恢复为正常状态后再查看。"),
                              QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        if (m_input)
            m_input->setFocus();
        return;
    }
    CreateHistoryWindow();
    // The flag, not the window's visibility, decides the direction. The list is refilled on each
    // showing, so messages that joined the history while it was hidden appear.
    m_historyShown = !m_historyShown;
    if (m_historyShown) {
        m_historyWindow->show();
        FillHistoryWindow();
    } else {
        m_historyWindow->hide();
    }
    if (m_input)
        m_input->setFocus();
}

void ClusterChatDlg::CreateHistoryWindow()
{
    // The pointer is a QPointer and turns null when the window is destroyed, so the next toggle
    // builds a new one.
    if (m_historyWindow)
        return;
    m_historyWindow = new CClusterHistoryDlg(*this);
    m_historyWindow->resize(width(), 180);
    DockHistoryWindow();
}

void ClusterChatDlg::FillHistoryWindow()
{
    // Old rows go even when there is no group, so the list never keeps rows of an earlier fill.
    if (m_historyWindow)
        m_historyWindow->GetList()->ResetContent();
    if (!m_group)
        return;
    std::size_t shown = 0;
    for (const auto& message : m_group->history) {
        // The test uses the count before the increment: entries 0 to 49 are handed on and the 51st
        // ends the loop. An entry that AddHistoryRow skips still uses up one of the 50.
        if (shown++ == kHistoryRows)
            break;
        AddHistoryRow(*message);
    }
}

// Gives "name(uid) time", a line break and then the text with its pictures marked. The markup is
// stripped first and the marks are set in the plain text.
std::string ClusterChatDlg::HistoryRowText(const ClusterMessageRecord& message, const UserRecord& sender)
{
    std::vector<int> positions;
    for (int i = 0; i < message.pictureCount; ++i)
        positions.push_back(message.pictures[i].position);
    const std::string plain = PlainText(m_parseFont.slot(), message.content);
    return GetUserDisplayName(&sender) + "(" + std::to_string(message.sender) + ") " + message.timenow + "\r\n"
        + MarkPicturePlaces(plain, positions.data(), message.pictureCount);
}

void ClusterChatDlg::AddHistoryRow(const ClusterMessageRecord& message)
{
    const UserRecord* sender = m_group ? FindMemberByUid(m_group->members, message.sender) : nullptr;
    // Messages from someone who is no longer in the member list get no row.
    if (!sender || !m_historyWindow)
        return;
    COwnerDrawListBox* list = m_historyWindow->GetList();
    QString text = GbkToQString(HistoryRowText(message, *sender));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Inserting at 0 puts each new row on top, so the list runs opposite to the order in which
    // messages are added.
    const int row = list->InsertItem(0, text, -1);
    // QuoteStoredMessage reads this number back to find the message in the store.
    if (row >= 0)
        list->SetItemValue(row, static_cast<quint32>(message.storeRecordNumber));
}

void ClusterChatDlg::QuoteStoredMessage()
{
    if (!m_historyWindow || !m_inputBar || !m_input || !m_group)
        return;
    COwnerDrawListBox* list = m_historyWindow->GetList();
    const int row = list->currentRow();
    if (row < 0)
        return;
    if (!m_input->toPlainText().isEmpty())
        m_input->AppendText("\r\n", m_inputBar->ChatFormat());
    const qint64 number = list->GetItemValue(row);
    std::vector<char> text(CMD_MSG_BUFFER_SIZE);
    // The sign is tested first, because the cast would turn a negative value into a large, wrong
    // record number.
    if (number < 0
        || !VormmngGetGroupMessage(m_group->majorid, m_group->minorid, static_cast<std::uint32_t>(number), text.data(),
                                   text.size())) {
        qCWarning(lcClusterHistory) << "stored message" << number << "cannot be read for a quote";
        return;
    }
    const std::unique_ptr<ClusterMessageRecord> message =
        GroupStore::ReadStoredMessage(text.data(), static_cast<std::uint32_t>(number));
    if (!message) {
        qCWarning(lcClusterHistory) << "stored message" << number << "cannot be read for a quote";
        return;
    }
    const UserRecord* sender = FindMemberByUid(m_group->members, message->sender);
    const std::string uid = std::to_string(message->sender);
    // A sender who has left the group is shown by number alone, as in "123(123)".
    const std::string header = (sender ? GetUserDisplayName(sender) : uid) + "(" + uid + ") " + message->timenow + "\r\n";
    m_input->AppendText(header, m_inputBar->ChatFormat());
    const std::string plain = PlainText(m_parseFont.slot(), message->content);
    // A path stays empty when its picture is not found, and InsertIntoInput leaves that entry out.
    std::vector<std::string> paths(message->pictureCount);
    std::vector<int> positions(message->pictureCount);
    for (int i = 0; i < message->pictureCount; ++i) {
        FindPictureFile(*m_manager, message->pictures[i].fileName, &paths[i]);
        positions[i] = message->pictures[i].position;
    }
    InsertIntoInput(plain, paths.data(), positions.data(), message->pictureCount);
    m_input->setFocus();
}

int ClusterChatDlg::InsertIntoInput(std::string_view text, const std::string* paths, const int* positions, int count)
{
    if (!m_inputBar || !m_input)
        return 0;
    // A picture that is not on disk stays out of the quote; the others keep their places.
    std::vector<std::string> kept;
    std::vector<int> places;
    // Paths and positions are filtered together so that their indexes still match: paths "a", "",
    // "c" at 2, 5, 9 become "a", "c" at 2, 9.
    for (int i = 0; i < count; ++i) {
        if (paths[i].empty())
            continue;
        kept.push_back(paths[i]);
        places.push_back(positions[i]);
    }
    m_input->AppendTextWithPictures(text, m_inputBar->ChatFormat(), kept.data(), places.data(),
                                    static_cast<int>(kept.size()));
    m_input->moveCursor(QTextCursor::End);
    return 1;
}

void ClusterChatDlg::DeleteAllRecords()
{
    if (!HasManagerAndGroup())
        return;
    const int answer = Prompter().MessageBox(this, QStringLiteral("您确实要删除所在群信息记录吗？"), QStringLiteral("警告"),
                                             MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES)
        return;
    if (!VormmngDeleteGroupMessages(m_group->majorid, m_group->minorid))
        qCWarning(lcClusterHistory) << "the stored messages of group" << m_group->majorid << m_group->minorid
                                    << "could not be deleted";
    {
        // The lock covers only the freeing of the list; the question to the user and the store
        // access happen without it.
        std::lock_guard lock(m_manager->GroupsLock());
        FreeMessageList(&m_group->history);
    }
    if (m_historyWindow)
        m_historyWindow->GetList()->ResetContent();
}
