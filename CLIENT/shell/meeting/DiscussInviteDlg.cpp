/*
 * Builds the invitation prompt: the name, the word-wrapped text and a row with two buttons, which
 * end the dialog through accept() and reject(), so the caller reads the answer from the result of
 * exec().
 */
#include "DiscussInviteDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDiscussInviteDlg::CDiscussInviteDlg(const QString& name, const QString& text, std::uint32_t inviter, QWidget* parent)
    : QDialog(parent), m_inviter(inviter)
{
    setObjectName(QStringLiteral("discussInviteDlg"));
    setWindowTitle(QStringLiteral("邀请"));
    auto* who = new QLabel(name, this);
    who->setObjectName(QStringLiteral("inviterName"));
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("inviteText"));
    m_text->setWordWrap(true);
    auto* accept = new QPushButton(QStringLiteral("接受"), this);
    accept->setObjectName(QStringLiteral("button1"));
    auto* decline = new QPushButton(QStringLiteral("拒绝"), this);
    decline->setObjectName(QStringLiteral("button2"));
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(decline, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(decline);
    // Created with the dialog as parent, this layout becomes the dialog's own; addLayout then
    // makes the button row its child, so neither has to be deleted by hand.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(who);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
}
