/*
 * Shows one sent call with its recipients and, on demand, the replies to it. ShowCall parses the
 * record, fills the header and content, and keeps the callid, which LoadReplies later compares
 * with the received calls on disk or wherever the folder lives. OnFold shows or hides the reply
 * list and resizes the window to match. Replies and resending go through the controller, so
 * without it these commands open nothing.
 */
#include "CallSentDlg.h"

#include "CallController.h"
#include "CallRecord.h"
#include "ContactTreeCtrl.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "Prompter.h"
#include "UserSettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

CCallSentDlg::CCallSentDlg() : CCallViewerDlg(QStringLiteral("已经发送的呼叫"), QStringLiteral("接收人："))
{
    setObjectName(QStringLiteral("callSentDlg"));
    m_content = new QTextEdit(this);
    m_content->setObjectName(QStringLiteral("edit%1").arg(IDC_CONTENT));
    m_content->setReadOnly(true);
    m_grid->addWidget(m_content, 3, 0, 1, 2);
    m_grid->setRowStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(IDC_FOLD, QStringLiteral("查看回复记录(&V)")));
    buttons->addStretch();
    buttons->addWidget(AddButton(IDOK, QStringLiteral("重发(&R)")));
    buttons->addWidget(AddButton(IDCANCEL, QStringLiteral("关闭(&C)")));
    m_grid->addLayout(buttons, 4, 0, 1, 2);
    m_replies = new QTreeWidget(this);
    m_replies->setObjectName(QStringLiteral("list%1").arg(IDC_REPLIES));
    m_replies->setRootIsDecorated(false);
    m_replies->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_replies->setColumnCount(3);
    m_replies->setHeaderLabels({QStringLiteral("  回复人"), QStringLiteral("  主题"), QStringLiteral("  回复时间")});
    m_replies->setFixedHeight(kReplyAreaHeight);
    m_replies->hide();
    // The hidden list takes no room in row 5 until OnFold shows it.
    m_grid->addWidget(m_replies, 5, 0, 1, 2);
    resize(400, 300);
    connect(Button(IDOK), &QPushButton::clicked, this, &CCallSentDlg::OnResend);
    connect(Button(IDCANCEL), &QPushButton::clicked, this, &QWidget::close);
    connect(Button(IDC_FOLD), &QPushButton::clicked, this, &CCallSentDlg::OnFold);
    connect(m_replies, &QTreeWidget::itemDoubleClicked, this, &CCallSentDlg::OpenSelectedReply);
}

void CCallSentDlg::OnInitDialog()
{
    SetBackgroundBitmap(kCallBackground);
    layout()->activate();
    // Both frame edges and 5 spare pixels come off before the split into three: a width of 400
    // with a frame of 1 gives (400 - 2 - 5) / 3 = 131.
    const int width = (m_replies->width() - 2 * m_replies->frameWidth() - 5) / 3;
    for (int column = 0; column < 3; ++column)
        m_replies->setColumnWidth(column, width);
}

void CCallSentDlg::ShowCall(const char* record)
{
    m_strRecord = record ? record : "";
    const auto fields = ReadCallFields(m_strRecord.c_str());
    // A record without a callid is turned away like an unreadable one, since replies can be
    // matched by callid alone.
    if (!fields || fields->callid.empty()) {
        ClearHeader();
        return;
    }
    m_strCallId = fields->callid;
    // The recipients who are contacts, by nick: the last one first, then the listed ones.
    QString recipients;
    const UserRecord* last = FindContact(fields->dst);
    if (last)
        recipients = GbkToQString(last->nick) + u' ';
    // Listed users who are not contacts are left out. With Ann as the last recipient and Bob and
    // Eve listed, the text becomes "Ann ,Bob,Eve".
    for (std::uint32_t uid : fields->listed) {
        if (const UserRecord* user = FindContact(uid))
            recipients += u',' + GbkToQString(user->nick);
    }
    // With no contact among the recipients, the number of the last one stands in.
    if (recipients.isEmpty())
        recipients = QString::number(fields->dst);
    ShowHeader(recipients, fields->timenow, fields->subject);
    m_content->setPlainText(GbkToQString(fields->content));
}

void CCallSentDlg::OnFold()
{
    m_bRepliesShown = !m_bRepliesShown;
    if (m_bRepliesShown) {
        m_replies->show();
        // The window grows by exactly the list's fixed height and shrinks by the same amount on
        // folding, so 300 becomes 450 and then 300 again.
        resize(width(), height() + kReplyAreaHeight);
        LoadReplies();
        return;
    }
    // Emptying the list here lets the next unfolding load it afresh; otherwise the same replies
    // would be added twice.
    m_replies->clear();
    m_nReplies = 0;
    m_replies->hide();
    resize(width(), height() - kReplyAreaHeight);
}

void CCallSentDlg::LoadReplies()
{
    CCallController* calls = Calls();
    if (!calls || m_strCallId.empty())
        return;
    ForEachCallRecord(g_dwLoginUid, kCallReceivedFolder, [this, calls](std::uint32_t number, const char* text) {
        // A row needs a readable record whose request is "back", whose callid equals this call's,
        // and whose sender is a contact.
        const auto fields = ReadCallFields(text);
        if (!fields || fields->request != "back" || fields->callid != m_strCallId)
            return true;
        const UserRecord* sender = FindContact(fields->src);
        if (!sender)
            return true;
        auto* item = new QTreeWidgetItem(
            {GbkToQString(sender->nick), GbkToQString(fields->subject), CallTimeText(fields->timenow)});
        if (CContactTreeCtrl* tree = calls->Contacts().ContactTree())
            item->setIcon(0, tree->Image(CallPartyImage(sender)));
        // The row keeps just the record's number in the folder; OpenSelectedReply uses it to fetch
        // the text again.
        item->setData(0, Qt::UserRole, number);
        // Inserting at the top puts the record visited last first.
        m_replies->insertTopLevelItem(0, item);
        ++m_nReplies;
        return true;
    });
}

void CCallSentDlg::OpenSelectedReply()
{
    const QTreeWidgetItem* item = m_replies->currentItem();
    CCallController* calls = Calls();
    if (!item || !calls)
        return;
    // The lookup can come back empty, and then no viewer opens.
    const auto record = FindCallRecord(g_dwLoginUid, kCallReceivedFolder, item->data(0, Qt::UserRole).toUInt());
    if (record)
        calls->OpenMsgViewer(record->c_str(), kCallViewReceived);
}

void CCallSentDlg::OnResend()
{
    if (CCallController* calls = Calls())
        calls->OpenMsgCompose(m_strRecord.c_str(), kCallViewSent);
    close();
}
