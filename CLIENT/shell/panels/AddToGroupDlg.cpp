/*
 * Tells the user that a contact was added and, on OK, moves it into the group picked in the box. A
 * short timer rewrites the message while the contact's details are still arriving. No record is
 * kept between events: the timer and both buttons look the contact up again by its uid, and get
 * null once the session object is gone.
 */
#include "AddToGroupDlg.h"

#include "GbkText.h"
#include "MessageBoxes.h"
#include "MyButton.h"
#include "Prompter.h"
#include "SkinComboBox.h"
#include "TimerSource.h"
#include "UserRecord.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimerEvent>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAddToGroup, "vorlan.main.addtogroup")

namespace {

const QString kMyContacts = QStringLiteral("我的服装圈");

} // namespace

CAddToGroupDlg::CAddToGroupDlg(QObject* session, std::uint32_t uid, AddToGroupHooks hooks)
    : QDialog(nullptr), m_session(session), m_hooks(std::move(hooks)), m_uid(uid)
{
    setObjectName(QStringLiteral("addToGroupDlg"));
    setWindowTitle(QStringLiteral("添加好友到分组"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("static1518"));
    m_messageLabel->setWordWrap(true);
    auto* prompt = new QLabel(QStringLiteral("请选择分组："), this);
    m_groupBox = new CSkinComboBox(this);
    m_groupBox->setObjectName(QStringLiteral("combo1517"));
    m_okButton = new CThemedButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("button1"));
    m_detailsButton = new CThemedButton(QStringLiteral("查看此用户详细信息"), this);
    m_detailsButton->setObjectName(QStringLiteral("button1991"));
    connect(m_okButton, &QPushButton::clicked, this, &CAddToGroupDlg::OnOK);
    connect(m_detailsButton, &QPushButton::clicked, this, &CAddToGroupDlg::OnDetails);

    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(prompt);
    groupRow->addWidget(m_groupBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_detailsButton);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addLayout(groupRow);
    layout->addLayout(buttons);

    // Item 0 stands for no particular group and carries uid 0. OnOK moves nothing for it, so the
    // real groups start at index 1.
    m_groupBox->addItem(kMyContacts, 0u);
    if (m_session) {
        for (const UserRecord* group : m_hooks.groups())
            m_groupBox->addItem(GbkToQString(RecordText(group->nick)), group->uid);
    }
    m_groupBox->setCurrentIndex(0);
    m_timerKey = CurrentTimerSource().StartTimer(*this, kRefreshPeriod);
    // The window belongs to the signed-in session: it goes with the session's window.
    if (m_session)
        connect(m_session, &QObject::destroyed, this, &QWidget::close);
}

CAddToGroupDlg::~CAddToGroupDlg()
{
    StopTimer();
}

// The guarded pointer turns null when the session object is destroyed, which keeps the hook from
// being called after that. Callers must check the result for null.
UserRecord* CAddToGroupDlg::Contact() const
{
    return m_session ? m_hooks.findContact(m_uid) : nullptr;
}

// Can be called repeatedly: the key becomes 0 at the first stop, so the later calls from
// closeEvent and the destructor do nothing.
void CAddToGroupDlg::StopTimer()
{
    if (m_timerKey != 0)
        CurrentTimerSource().StopTimer(*this, m_timerKey);
    m_timerKey = 0;
}

void CAddToGroupDlg::timerEvent(QTimerEvent* event)
{
    if (m_timerKey == 0 || event->timerId() != m_timerKey) {
        QDialog::timerEvent(event);
        return;
    }
    // Without a contact the label stays as it is, but the tick still counts. A contact 10025 whose
    // nick still reads "10025" keeps the timer running.
    if (const UserRecord* contact = Contact()) {
        m_strMessage = QStringLiteral("您已经添加了 %1 到我的服装圈。").arg(GbkToQString(GetUserDisplayName(contact)));
        m_messageLabel->setText(m_strMessage);
        // The details have come once the nick is more than the uid.
        if (RecordText(contact->nick) != std::to_string(contact->uid))
            StopTimer();
    }
    // Ends the refreshing at the fifth tick, about 1.5 seconds after the start at 300 ms each,
    // even if no nick has come.
    if (++m_nTicks >= kRefreshTicks)
        StopTimer();
}

void CAddToGroupDlg::OnOK()
{
    // When the contact or the session has gone there is nothing to move, and OK just closes the
    // window.
    if (Contact() != nullptr) {
        const int index = m_groupBox->currentIndex();
        if (index < 0)
            return;
        if (index > 0) {
            // The group is looked up again because it may have gone since the box was filled. The
            // move then uses the nick in its record, not the text in the box.
            const auto groupUid = m_groupBox->itemData(index).toUInt();
            const UserRecord* group = m_hooks.findGroup(groupUid);
            if (group == nullptr) {
                m_groupBox->removeItem(index);
                m_groupBox->setCurrentIndex(0);
                Prompter().MessageBox(this, QStringLiteral("该组不存在或已经被删除，请重新选择分组!"), QStringLiteral("错误"),
                                      MB_OK | MB_ICONERROR);
                return;
            }
            // The temporary string gives the hook a terminated name and lives until the call
            // returns. A move that was not sent is only logged, and the window still closes.
            if (m_hooks.moveContact(std::string(RecordText(group->nick)).c_str(), m_uid) != 1)
                qCWarning(lcAddToGroup) << "moving" << m_uid << "into its group was not sent";
        }
    }
    close();
}

void CAddToGroupDlg::OnDetails()
{
    if (UserRecord* contact = Contact())
        m_hooks.openDetails(contact);
}

void CAddToGroupDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CAddToGroupDlg::closeEvent(QCloseEvent* event)
{
    // The deletion on close is deferred, so the timer is stopped here to keep it from ticking in
    // between.
    StopTimer();
    QDialog::closeEvent(event);
}
