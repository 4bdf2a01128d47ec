/*
 * Shows the stored calls of one view at a time and turns clicks and menu choices into commands.
 * The view number decides which folder is read, whose name a row carries and what the menu offers,
 * so it has to be set before a load. A row keeps its texts and the record number; opening,
 * answering and deleting go back to the message store with that number. Buttons and menu meet in
 * OnCommand, which passes window requests to the call controller and handles view changes and
 * deletions here.
 */
#include "CallPage.h"

#include "CallController.h"
#include "CallRecord.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "SkinListCtrl.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// A COLORREF holds blue in its high byte and red in its low one, so this is red 0x66, green 0x99,
// blue 0xFF: a light blue.
constexpr COLORREF kMenuHighlight = 0xFF9966;
constexpr UINT IDS_DELETE_ALL_QUESTION = 32842;
constexpr UINT IDS_WARNING = 32829;
// Every row is drawn in blue.
const QColor kRowColour(0, 0, 255);

} // namespace

// Both references are kept, not copied, so the contact host and the controller must outlive the
// page.
CCallPage::CCallPage(const CContactTreeHost& contacts, CCallController& calls, QWidget* parent)
    : QWidget(parent), m_contacts(contacts), m_calls(calls)
{
    setObjectName(QStringLiteral("callPage"));
    m_groupSend = new QPushButton(QStringLiteral("群发消息"), this);
    m_received = new QPushButton(QStringLiteral("接收记录"), this);
    m_sent = new QPushButton(QStringLiteral("发送记录"), this);
    const std::pair<QPushButton*, int> buttons[] = {{m_groupSend, IDC_GROUP_SEND}, {m_received, IDC_RECEIVED},
                                                    {m_sent, IDC_SENT}};
    for (const auto& [button, id] : buttons) {
        button->setObjectName(QStringLiteral("button%1").arg(id));
        // The id is captured through an initializer because C++17 does not let a lambda capture a
        // structured binding by name.
        connect(button, &QPushButton::clicked, this, [this, id = id] { OnCommand(id); });
    }
    m_received->setCheckable(true);
    m_sent->setCheckable(true);
    // Matches the initial m_nView of 0, the received view. No records are read here; the list
    // stays empty until a load or Reload.
    m_received->setChecked(true);

    m_list = new CSkinListCtrl(this);
    m_list->setObjectName(QStringLiteral("list%1").arg(IDC_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels({QStringLiteral(" 发送人"), QStringLiteral("  主题"), QStringLiteral("发送时间")});
    m_list->m_nOwnerDrawColumns = kColumns;
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    // For a scroll area Qt gives this position in viewport coordinates, so the viewport, not the
    // list, has to map it to the screen.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(m_list->viewport()->mapToGlobal(pos)); });
    // The columns are fitted on the first resize, which comes before the page first shows: measuring the
    // titles here would load their glyphs at the login, for a page that may never show.
}

QPushButton* CCallPage::Button(int id) const
{
    switch (id) {
    case IDC_GROUP_SEND:
        return m_groupSend;
    case IDC_RECEIVED:
        return m_received;
    case IDC_SENT:
        return m_sent;
    default:
        return nullptr;
    }
}

// Follows the view shown, so a record number taken from a row is looked up and deleted in the
// folder it was read from.
std::uint32_t CCallPage::Folder() const
{
    return m_nView == kCallViewSent ? kCallSentFolder : kCallReceivedFolder;
}

// m_nView must already be the received view: AddStoredRecord picks the other party by the view,
// not by the folder being read.
void CCallPage::LoadRecords()
{
    LoadFolder(kCallReceivedFolder);
}

void CCallPage::LoadSentRecords()
{
    LoadFolder(kCallSentFolder);
}

void CCallPage::LoadFolder(std::uint32_t folder)
{
    // The walk starts at the oldest record and InsertRow puts every row on top, which leaves the
    // newest call first. Returning true keeps the walk going past records that get no row.
    ForEachCallRecord(m_contacts.LoginUid(), folder, [this](std::uint32_t number, const char* text) {
        AddStoredRecord(number, text);
        return true;
    });
}

void CCallPage::AddStoredRecord(std::uint32_t number, const char* record)
{
    // A record that fails the checks gets no row but stays in the store.
    const auto fields = ReadCallFields(record);
    if (!fields)
        return;
    // Only calls with contacts are listed: the sender of a received call, the last recipient of a sent one.
    const std::uint32_t other = m_nView == kCallViewSent ? fields->dst : fields->src;
    const UserRecord* user = m_contacts.FindContact(other);
    if (!user)
        return;
    QString name = GbkToQString(user->nick);
    // The suffix marks a call that went to several people: with a total of 3 the row shows the
    // last recipient's nick followed by it.
    if (m_nView == kCallViewSent && fields->total > 1)
        name += QStringLiteral(" 等");
    InsertRow(name, user, GbkToQString(fields->subject), CallTimeText(fields->timenow), number);
}

void CCallPage::AddIncomingCall(const char* record, std::uint32_t number)
{
    // While the sent calls are shown nothing is added; the call is already stored, so the next
    // switch to the received view reads it from there.
    if (m_nView != kCallViewReceived)
        return;
    const auto fields = ReadCallFields(record);
    if (!fields)
        return;
    const UserRecord* user = m_contacts.FindContact(fields->src);
    // A sender who is not a contact is listed by number and gets image 0, whereas AddStoredRecord
    // leaves such a call out.
    const QString name = user ? GbkToQString(user->nick) : QString::number(fields->src);
    InsertRow(name, user, GbkToQString(fields->subject), CallTimeText(fields->timenow), number);
}

void CCallPage::InsertRow(const QString& name, const UserRecord* user, const QString& subject, const QString& time,
                          std::uint32_t number)
{
    auto* item = new QTreeWidgetItem({name, subject, time});
    // Without a contact tree there is no picture source, and the row goes without an icon.
    if (CContactTreeCtrl* tree = m_contacts.ContactTree())
        item->setIcon(0, tree->Image(CallPartyImage(user)));
    // The record number is the row's only link to the store; SelectedRecord and DeleteSelected
    // read it back from this role of column 0.
    item->setData(0, Qt::UserRole, number);
    for (int column = 0; column < kColumns; ++column)
        item->setForeground(column, kRowColour);
    // From here the list owns the item, so clear() or deleting the item frees it.
    m_list->insertTopLevelItem(0, item);
    ++m_nRows;
}

void CCallPage::DeleteAllRows()
{
    m_list->clear();
    m_nRows = 0;
}

void CCallPage::SetFirstHeader(const QString& text)
{
    m_list->headerItem()->setText(0, text);
}

void CCallPage::SetView(int view)
{
    // Set first, because the loading below reads m_nView for every record. The setChecked calls do
    // not emit clicked, so they do not lead back into OnCommand.
    m_nView = view;
    m_received->setChecked(view == kCallViewReceived);
    m_sent->setChecked(view == kCallViewSent);
    DeleteAllRows();
    if (view == kCallViewSent) {
        SetFirstHeader(QStringLiteral(" 接收人"));
        LoadSentRecords();
    } else {
        SetFirstHeader(QStringLiteral(" 发送人"));
        LoadRecords();
    }
}

void CCallPage::Reload()
{
    // Goes through SetView even though the view stays the same, since that empties the list before
    // filling it; the selection is lost.
    SetView(m_nView);
}

void CCallPage::SwitchView()
{
    SetView(m_nView == kCallViewSent ? kCallViewReceived : kCallViewSent);
}

void CCallPage::OnCommand(int id)
{
    switch (id) {
    case IDC_GROUP_SEND:
        m_calls.OpenMsgWindow();
        break;
    case IDC_RECEIVED:
        // The button of the view already shown changes nothing.
        if (m_nView == kCallViewSent)
            SetView(kCallViewReceived);
        // A click on a checkable button toggles it, so clicking the view already shown would leave
        // its button unchecked. This presses it again.
        m_received->setChecked(true);
        break;
    case IDC_SENT:
        if (m_nView == kCallViewReceived)
            SetView(kCallViewSent);
        m_sent->setChecked(true);
        break;
    case ID_VIEW:
        OpenSelected();
        break;
    case ID_ANSWER:
        AnswerSelected();
        break;
    case ID_SWITCH:
        SwitchView();
        break;
    case ID_DELETE:
        DeleteSelected();
        break;
    case ID_DELETE_ALL:
        DeleteAll();
        break;
    default:
        break;
    }
}

std::optional<std::string> CCallPage::SelectedRecord() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // The current item can be set without being selected, so both are tested before a command acts
    // on a row.
    if (!item || !item->isSelected())
        return std::nullopt;
    // The text is read anew from the store, which gives nullopt if the record has gone; the
    // callers then do nothing.
    return FindCallRecord(m_contacts.LoginUid(), Folder(), item->data(0, Qt::UserRole).toUInt());
}

void CCallPage::OpenSelected()
{
    if (const auto record = SelectedRecord())
        m_calls.OpenMsgViewer(record->c_str(), m_nView);
}

void CCallPage::AnswerSelected()
{
    // One command serves both views: the menu offers it as an answer for received calls and as a
    // repeated call for sent ones, so the view goes along with the record.
    if (const auto record = SelectedRecord())
        m_calls.OpenMsgCompose(record->c_str(), m_nView);
}

void CCallPage::DeleteSelected()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const std::uint32_t uid = m_contacts.LoginUid();
    if (!OpenMessageStore(uid))
        return;
    // The row goes only after the store has deleted the record, so a refused deletion leaves it
    // listed. Deleting the item also takes it out of the list.
    if (VormmngDeleteRecord(uid, Folder(), item->data(0, Qt::UserRole).toUInt())) {
        delete item;
        --m_nRows;
    }
    CloseMessageStore(uid);
}

// Empties the folder of the view shown; the other folder is not touched. Anything but OK in the
// question box leaves everything as it is.
void CCallPage::DeleteAll()
{
    if (ResMessageBox(IDS_DELETE_ALL_QUESTION, IDS_WARNING, this, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    const std::uint32_t uid = m_contacts.LoginUid();
    if (!OpenMessageStore(uid))
        return;
    // The walk needs a buffer for the record text, though only the number is used here.
    std::vector<char> text(kCallRecordSize);
    std::uint32_t number = 0;
    // Starts true so that an empty folder counts as done; the first refused deletion ends the
    // loop.
    bool deleted = true;
    for (bool more = VormmngFirstRecord(uid, Folder(), text.data(), text.size(), &number); more && deleted;
         more = VormmngNextRecord(uid, Folder(), text.data(), text.size(), &number))
        deleted = VormmngDeleteRecord(uid, Folder(), number);
    if (deleted)
        DeleteAllRows();
    CloseMessageStore(uid);
}

void CCallPage::ShowContextMenu(const QPoint& globalPos)
{
    // popup() returns at once, so the menu must live on the heap; it deletes itself when it
    // closes.
    auto* menu = new CMenuXP(this);
    menu->setObjectName(QStringLiteral("callPageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->m_clrSelectedBar = kMenuHighlight;
    const bool sent = m_nView == kCallViewSent;
    const QString switchText = sent ? QStringLiteral("查看已收到的呼叫") : QStringLiteral("查看已发送的呼叫");
    const QTreeWidgetItem* item = m_list->currentItem();
    // Commands that need a record are offered only with a selected row; switching the view and
    // deleting all are there in either case.
    if (item && item->isSelected()) {
        menu->AppendItem(ID_VIEW, QStringLiteral("查看详细内容"));
        menu->AppendItem(ID_ANSWER, sent ? QStringLiteral("重新呼叫") : QStringLiteral("回复呼叫"));
        menu->AppendItem(ID_SWITCH, switchText);
        menu->AppendSeparator();
        menu->AppendItem(ID_DELETE, QStringLiteral("删除该记录"));
    } else {
        menu->AppendItem(ID_SWITCH, switchText);
    }
    menu->AppendItem(ID_DELETE_ALL, QStringLiteral("删除所有呼叫记录"));
    // The command runs once the menu has closed, so the windows and boxes it opens are not nested in it.
    connect(menu, &COwnerDrawMenu::MenuCommand, this,
            [this](int id) { QMetaObject::invokeMethod(this, [this, id] { OnCommand(id); }, Qt::QueuedConnection); });
    menu->popup(globalPos);
}

void CCallPage::FitColumns()
{
    // With a viewport 305 wide each column gets (305 - 5) / 3 = 100; a title 90 wide needs 90 + 16
    // = 106, and its column takes that instead.
    const int width = (m_list->viewport()->width() - 5) / kColumns;
    const QFontMetrics metrics(m_list->header()->font());
    // Never narrower than the column's title: a cut title leaves the user guessing.
    for (int column = 0; column < kColumns; ++column)
        m_list->setColumnWidth(column, std::max(width, metrics.horizontalAdvance(m_list->headerItem()->text(column)) + 16));
}

void CCallPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int buttonHeight = m_groupSend->sizeHint().height();
    QPushButton* const row[] = {m_groupSend, m_received, m_sent};
    // Each width is the difference of two rounded edges, so the buttons meet without gaps and fill
    // the page: for w = 100 the edges are 0, 33, 66 and 100, the widths 33, 33 and 34.
    for (int i = 0; i < 3; ++i)
        row[i]->setGeometry(i * w / 3, 0, (i + 1) * w / 3 - i * w / 3, buttonHeight);
    m_list->setGeometry(0, buttonHeight, w, height() - buttonHeight);
    // Comes after setGeometry because the widths are taken from the list's viewport.
    FitColumns();
}

void CCallPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
