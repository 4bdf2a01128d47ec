/*
 * Builds a masked one-line password prompt whose OK and Cancel buttons end in QDialog's accept()
 * and reject(), so the caller learns the choice from the dialog's result and then fetches the
 * text. The edit is the only place the dialog keeps the password, and both TakePassword() and the
 * destructor empty it.
 */
#include "PasswordDlg.h"

#include "GbkText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("passwordDlg"));
    setWindowTitle(QStringLiteral("请输入密码"));
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("static1433"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1432"));
    m_edit->setEchoMode(QLineEdit::Password);
    // This counts UTF-16 units, while TakePassword() returns GBK: 16 Chinese characters come back
    // as 32 bytes.
    m_edit->setMaxLength(kMaxPassword);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    m_edit->setFocus();
}

CPasswordDlg::~CPasswordDlg()
{
    m_edit->clear();
}

void CPasswordDlg::SetPrompt(const QString& text)
{
    m_prompt->setText(text.left(kMaxPrompt));
}

std::string CPasswordDlg::TakePassword()
{
    std::string password = QStringToGbk(m_edit->text());
    // The conversion has to come first; a second call gets an empty string.
    m_edit->clear();
    return password;
}
