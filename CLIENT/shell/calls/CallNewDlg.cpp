#include "CallNewDlg.h"

#include "CallController.h"
#include "CallRecord.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "MessageRequests.h"
#include "RecipientChooserDlg.h"
#include "SendingWaitDlg.h"
#include "UserSettings.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcCallNew, "vorlan.calls.compose")

namespace {

constexpr UINT IDS_WARNING = 32829;
constexpr UINT IDS_NO_RECIPIENT = 32840;
constexpr UINT IDS_RECIPIENT_FORMAT = 32857;
constexpr UINT IDS_NOT_CONTACT = 32797;
constexpr UINT IDS_SUBJECT_TOO_LONG = 32838;
constexpr UINT IDS_NO_SUBJECT = 32839;
constexpr UINT IDS_CONTENT_TOO_LONG = 32833;
constexpr UINT IDS_NO_CONTENT = 32827;
const QString kTextFilter = QStringLiteral("文本文件(*.txt)");

} // namespace

CCallNewDlg::CCallNewDlg() : m_registration(*this, *this)
{
    setObjectName(QStringLiteral("callNewDlg"));
    setWindowTitle(QStringLiteral("新建呼叫"));
    m_recipients = new QLineEdit(this);
    m_recipients->setObjectName(QStringLiteral("edit%1").arg(IDC_RECIPIENTS));
    m_recipients->setMaxLength(kRecipientTextMax);
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("edit%1").arg(IDC_SUBJECT));
    m_content = new QTextEdit(this);
    m_content->setObjectName(QStringLiteral("edit%1").arg(IDC_CONTENT));
    m_content->setAcceptRichText(false);
    m_content->installEventFilter(this);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("接收人帐号："), this), 0, 0);
    form->addWidget(m_recipients, 0, 1);
    form->addWidget(AddButton(IDC_ADDRESS_BOOK, QStringLiteral("地址薄")), 0, 2);
    form->addWidget(new QLabel(QStringLiteral("（多个帐号之间用\",\"分开）"), this), 1, 1);
    form->addWidget(new QLabel(QStringLiteral("主题："), this), 2, 0);
    form->addWidget(m_subject, 2, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("内容："), this), 3, 0, Qt::AlignTop);
    form->addWidget(m_content, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(IDC_IMPORT, QStringLiteral("导入(&I)")));
    buttons->addWidget(AddButton(IDC_EXPORT, QStringLiteral("导出(&E)")));
    buttons->addStretch();
    buttons->addWidget(AddButton(IDOK, QStringLiteral("发送(&S)")));
    buttons->addWidget(AddButton(IDCANCEL, QStringLiteral("取消(&C)")));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 330);

    connect(Button(IDOK), &QPushButton::clicked, this, &CCallNewDlg::OnSend);
    connect(Button(IDCANCEL), &QPushButton::clicked, this, &QWidget::close);
    connect(Button(IDC_ADDRESS_BOOK), &QPushButton::clicked, this, &CCallNewDlg::OnAddressBook);
    connect(Button(IDC_IMPORT), &QPushButton::clicked, this, &CCallNewDlg::OnImport);
    connect(Button(IDC_EXPORT), &QPushButton::clicked, this, &CCallNewDlg::OnExport);
}

void CCallNewDlg::SetGroupSendLimit(int limit)
{
    // A right granted without a maximum (none sent reads as 0) is limited by the record's room alone.
    m_nGroupSendLimit = limit > 0 ? std::min(limit, kCallRecipientCapacity) : kCallRecipientCapacity;
}

void CCallNewDlg::OnInitDialog()
{
    QFont font = m_content->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_content->setFont(font);
    SetBackgroundBitmap(kCallBackground);
}

void CCallNewDlg::Warn(UINT textId)
{
    ResMessageBox(textId, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
}

bool CCallNewDlg::ParseRecipients()
{
    const auto isContact = [this](std::uint32_t uid) { return FindContact(uid) != nullptr; };
    const RecipientParse parsed = ParseCallRecipients(QStringToGbk(m_recipients->text()), isContact,
                                                      m_nGroupSendLimit);
    switch (parsed.error) {
    case RecipientParse::kNone:
        m_recipientUids = parsed.uids;
        return true;
    case RecipientParse::kEmpty:
        Warn(IDS_NO_RECIPIENT);
        return false;
    case RecipientParse::kBadFormat:
        Warn(IDS_RECIPIENT_FORMAT);
        return false;
    case RecipientParse::kNotContact:
        Warn(IDS_NOT_CONTACT);
        return false;
    case RecipientParse::kOverLimit:
        ShowTooManyRecipients(this, m_nGroupSendLimit);
        return false;
    }
    return false;
}

void CCallNewDlg::OnSend()
{
    if (!ParseRecipients())
        return;
    const std::string subject = QStringToGbk(m_subject->text());
    if (subject.size() > kCallSubjectMax)
        return Warn(IDS_SUBJECT_TOO_LONG);
    if (subject.empty())
        return Warn(IDS_NO_SUBJECT);
    const std::string content = QStringToGbk(m_content->toPlainText());
    if (content.size() > kCallContentMax)
        return Warn(IDS_CONTENT_TOO_LONG);
    if (content.empty())
        return Warn(IDS_NO_CONTENT);
    if (!m_bReply)
        m_strCallId = MakeCallId();

    m_nNextPosition = 0;
    Button(IDOK)->setEnabled(false);
    m_strSendSubject = subject;
    m_strSendContent = content;
    if (!SendTo(0))
        return StopSending(0);
    m_nNextPosition = 1;
    if (m_recipientUids.size() == 1)
        return;
    m_pWaitDlg = new CSendingWaitDlg(this);
    m_pWaitDlg->setAttribute(Qt::WA_DeleteOnClose);
    ::SetTimer(GetSafeHwnd(), TIMER_NEXT_RECIPIENT, kSendStep);
    m_pWaitDlg->Start();
}

bool CCallNewDlg::SendTo(int position)
{
    std::vector<char> request(kCallRecordSize);
    const std::uint32_t uid = m_recipientUids[static_cast<std::size_t>(position)];
    if (SendCallMemo(uid, static_cast<std::int32_t>(Key()), static_cast<int>(m_bReply), m_strCallId.c_str(),
                     m_strSendSubject.c_str(), m_strSendContent.c_str(), request.data(), request.size()) < 1) {
        qCWarning(lcCallNew) << "the call to" << uid << "could not be written";
        return false;
    }
    if (position + 1 == static_cast<int>(m_recipientUids.size()))
        StoreSentRecord(request.data(), request.size());
    return true;
}

void CCallNewDlg::StoreSentRecord(char* request, std::size_t size) const
{
    const int total = std::min(static_cast<int>(m_recipientUids.size()), kCallMaxListed);
    CommandMessageAddField(request, size, "total", std::to_string(total).c_str());
    for (int i = 1; i < total; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "dst%03d", i);
        CommandMessageAddField(request, size, key, std::to_string(m_recipientUids[static_cast<std::size_t>(i - 1)]).c_str());
    }
    if (SaveMessageRecord(g_dwLoginUid, kCallSentFolder, request) == 0)
        qCWarning(lcCallNew) << "the sent call could not be stored";
}

void CCallNewDlg::StopSending(int position)
{
    ::KillTimer(GetSafeHwnd(), TIMER_NEXT_RECIPIENT);
    CloseWaitBox();
    // The user may send again once the connection is back; the calls that went out are said.
    Button(IDOK)->setEnabled(true);
    AppMessageBox(QStringLiteral("呼叫没有发出：与服务器的连接中断。已发送给 %1 个接收人，共 %2 个。")
                      .arg(position)
                      .arg(m_recipientUids.size()),
                  this, MB_OK | MB_ICONINFORMATION);
}

CSendingWaitDlg* CCallNewDlg::WaitBox() const
{
    return m_pWaitDlg;
}

void CCallNewDlg::CloseWaitBox()
{
    if (m_pWaitDlg)
        m_pWaitDlg->close();
    m_pWaitDlg = nullptr;
}

void CCallNewDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_NEXT_RECIPIENT)
        return;
    const int position = m_nNextPosition;
    if (!SendTo(position))
        return StopSending(position);
    if (position + 1 >= static_cast<int>(m_recipientUids.size())) {
        ::KillTimer(GetSafeHwnd(), TIMER_NEXT_RECIPIENT);
        CloseWaitBox();
        return;
    }
    m_nNextPosition = position + 1;
}

LRESULT CCallNewDlg::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CCallNewDlg::LoadForReply(const char* record)
{
    m_bReply = 1;
    const auto fields = ReadCallFields(record);
    if (!fields)
        return;
    m_strCallId = fields->callid;
    m_recipients->setText(QString::number(fields->src));
    m_subject->setText(GbkToQString(CutGbk("Re:" + fields->subject, kCallSubjectMax)));
}

void CCallNewDlg::LoadForResend(const char* record)
{
    const auto fields = ReadCallFields(record);
    if (!fields)
        return;
    // The last recipient of the earlier sending comes first, then the listed ones in their order.
    std::vector<std::uint32_t> uids{fields->dst};
    uids.insert(uids.end(), fields->listed.begin(), fields->listed.end());
    m_recipients->setText(JoinUids(uids));
    m_subject->setText(GbkToQString(fields->subject));
    m_content->setPlainText(GbkToQString(fields->content));
}

void CCallNewDlg::OnAddressBook()
{
    CCallController* calls = Calls();
    if (!calls)
        return;
    CRecipientChooserDlg chooser(calls->Contacts(), this);
    chooser.SetMode(CRecipientChooserDlg::kModeCall);
    chooser.SetLimit(m_nGroupSendLimit);
    if (chooser.exec() != QDialog::Accepted)
        return;
    m_recipientUids = chooser.Chosen();
    m_recipients->setText(JoinUids(m_recipientUids));
}

void CCallNewDlg::OnImport()
{
    const QString path = Prompter().GetOpenFileName(this, QStringLiteral("导入"), QString(), kTextFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCallNew) << "cannot read" << path;
        return;
    }
    m_subject->setText(GbkToQString(CutGbk(QStringToGbk(QFileInfo(path).completeBaseName()), kCallSubjectMax)));
    m_content->setPlainText(GbkToQString(ImportedCallText(file.read(static_cast<qint64>(kCallContentMax)))));
}

void CCallNewDlg::OnExport()
{
    const QString path =
        Prompter().GetSaveFileName(this, QStringLiteral("导出"), m_subject->text() + QStringLiteral(".txt"), kTextFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcCallNew) << "cannot write" << path;
        return;
    }
    const std::string content = QStringToGbk(m_content->toPlainText());
    file.write(content.data(), static_cast<qint64>(content.size()));
}

bool CCallNewDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && key->modifiers().testFlag(Qt::ControlModifier))
            return true;
    }
    return CCallWindow::eventFilter(watched, event);
}

void CCallNewDlg::closeEvent(QCloseEvent* event)
{
    ::KillTimer(GetSafeHwnd(), TIMER_NEXT_RECIPIENT);
    CloseWaitBox();
    CCallWindow::closeEvent(event);
}
