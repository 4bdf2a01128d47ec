/*
 * Displays one received short message in a read-only form. ShowMessage takes the message apart
 * with Field and fills the edits, and it can be called again to replace what is shown. Both
 * buttons and the dialog's own rejection lead through reject() to close() and on to closeEvent,
 * where the window gives up its entry in the side window list before it is deleted.
 */
#include "SmsRecvDlg.h"

#include "CommandMessage.h"
#include "GbkText.h"
#include "MyButton.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <array>

Q_LOGGING_CATEGORY(lcSmsRecv, "vorlan.sms.received")

namespace {

constexpr int kWidth = 386;
constexpr int kHeight = 288;

QString Field(const char* message, const char* key)
{
    std::array<char, CMD_MSG_VALUE_BUFFER_SIZE> value{};
    // Any result other than 1 gives an empty string, so a field missing from a second message
    // clears the text left by the first.
    if (CommandMessageGetField(message, key, value.data(), value.size()) != 1)
        return {};
    return GbkToQString(value.data());
}

QLineEdit* ReadOnlyEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setReadOnly(true);
    // The limit also applies to text set by the program, so account, name and number are cut to 64
    // characters without a log line.
    edit->setMaxLength(CSmsRecvDlg::kMaxField);
    return edit;
}

} // namespace

CSmsRecvDlg::CSmsRecvDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("smsRecvDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("接收到的短信"));
    m_account = ReadOnlyEdit(this, 1323);
    m_name = ReadOnlyEdit(this, 1324);
    m_mobile = ReadOnlyEdit(this, 1030);
    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("edit1034"));
    m_content->setReadOnly(true);
    m_replyButton = new CThemedButton(QStringLiteral("回复"), this);
    m_replyButton->setObjectName(QStringLiteral("button1"));
    m_closeButton = new CThemedButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("button2"));
    connect(m_replyButton, &QPushButton::clicked, this, &CSmsRecvDlg::reject);
    connect(m_closeButton, &QPushButton::clicked, this, &CSmsRecvDlg::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("发送人帐号："), m_account);
    form->addRow(QStringLiteral("发送人姓名："), m_name);
    form->addRow(QStringLiteral("发送人手机号码："), m_mobile);
    form->addRow(QStringLiteral("短信内容："), m_content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_replyButton);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    resize(kWidth, kHeight);
}

CSmsRecvDlg::~CSmsRecvDlg()
{
    // Covers a window destroyed without a close event, for example along with its parent. After a
    // normal close this is the second call to Forget.
    m_entry.Forget();
}

void CSmsRecvDlg::ShowMessage(const char* message)
{
    if (!message)
        return;
    m_account->setText(Field(message, "src"));
    m_name->setText(Field(message, "srcname"));
    m_mobile->setText(Field(message, "mobile"));
    QString content = Field(message, "content");
    // size() counts UTF-16 units, not GBK bytes: a text of 620 units is logged with that length
    // and cut to 500.
    if (content.size() > kMaxContent) {
        qCInfo(lcSmsRecv) << "short message of" << content.size() << "characters cut to" << kMaxContent;
        content.truncate(kMaxContent);
    }
    m_content->setPlainText(content);
}

// The ids are the numbers in the edits' object names ("edit1323" and so on), so both must change
// together; an unknown id gives an empty string.
QString CSmsRecvDlg::FieldText(int id) const
{
    switch (id) {
    case 1323:
        return m_account->text();
    case 1324:
        return m_name->text();
    case 1030:
        return m_mobile->text();
    case 1034:
        return m_content->toPlainText();
    default:
        return {};
    }
}

// Escape arrives here as well as the buttons. Going through close() makes closeEvent run and lets
// WA_DeleteOnClose take effect.
void CSmsRecvDlg::reject()
{
    close();
}

void CSmsRecvDlg::closeEvent(QCloseEvent* event)
{
    // The base closeEvent is left out on purpose of control flow: on a visible dialog it calls
    // reject(), which would lead back to close().
    m_entry.Forget();
    event->accept();
}

void CSmsRecvDlg::SetSideWindows(ISideWindows* list, QObject* holder)
{
    m_entry.SetList(list, holder);
}
