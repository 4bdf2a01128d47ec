/*
 * Lets the user type a bulletin and hands it out as GBK bytes once the dialog is accepted. Each
 * change of the field runs through KeepWithinLimit, and OnPublish converts the text before it
 * accepts, so Text() is filled when the dialog closes. The limit counts QString characters, not
 * bytes: 619 Chinese characters become 1238 GBK bytes.
 */
#include "BulletinPublishDlg.h"

#include "GbkText.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

CBulletinPublishDlg::CBulletinPublishDlg(std::uint32_t roomId, QWidget* parent) : QDialog(parent), m_roomId(roomId)
{
    setObjectName(QStringLiteral("bulletinPublishDlg"));
    setWindowTitle(QStringLiteral("发布会议公告"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1335"));
    auto* publish = new QPushButton(QStringLiteral("发布"), this);
    publish->setObjectName(QStringLiteral("button1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(publish, &QPushButton::clicked, this, &CBulletinPublishDlg::OnPublish);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CBulletinPublishDlg::KeepWithinLimit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(publish);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    resize(360, 220);
}

void CBulletinPublishDlg::KeepWithinLimit()
{
    const QString text = m_edit->toPlainText();
    if (text.size() <= kMaxText)
        return;
    // Without the blocker, setPlainText would emit textChanged and enter this method again. It
    // also moves the cursor to the start, hence the move to the end.
    const QSignalBlocker quiet(m_edit);
    m_edit->setPlainText(text.left(kMaxText));
    m_edit->moveCursor(QTextCursor::End);
}

void CBulletinPublishDlg::OnPublish()
{
    // With room id 0 the click has no effect and the dialog stays open.
    if (m_roomId == 0)
        return;
    m_text = QStringToGbk(m_edit->toPlainText().left(kMaxText));
    accept();
}
