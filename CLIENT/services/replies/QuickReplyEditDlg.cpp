/*
 * Edits one GBK text in a modal box. The constructor shows the incoming text as Unicode, each
 * change of the box trims it to the character limit and switches the OK button, and OK converts
 * the result back to GBK and cuts it by bytes. The incoming text stays in m_text until OK, so
 * after a cancel Text() still returns it.
 */
#include "QuickReplyEditDlg.h"

#include "GbkText.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CQuickReplyEditDlg::CQuickReplyEditDlg(const std::string& text, QWidget* parent) : QDialog(parent), m_text(text)
{
    setWindowTitle(QStringLiteral("设置"));
    setObjectName(QStringLiteral("quickReplyEdit"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1536"));
    m_edit->setPlainText(GbkToQString(text));
    m_btnOk = new QPushButton(QStringLiteral("确定"), this);
    m_btnOk->setObjectName(QStringLiteral("button1997"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    // Enter belongs to the text: no button takes it.
    for (QPushButton* button : {m_btnOk, cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    resize(300, 160);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CQuickReplyEditDlg::OnTextChanged);
    connect(m_btnOk, &QPushButton::clicked, this, &CQuickReplyEditDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The text was set before the signal was connected, so this call trims a long initial text and
    // gives OK its first state.
    OnTextChanged();
}

void CQuickReplyEditDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_edit->setFocus();
    m_edit->moveCursor(QTextCursor::End);
}

void CQuickReplyEditDlg::OnTextChanged()
{
    const QString text = m_edit->toPlainText();
    if (text.size() > kMaxCharacters) {
        // Keeps setPlainText from emitting textChanged and entering this slot again.
        QSignalBlocker block(m_edit);
        m_edit->setPlainText(text.left(kMaxCharacters));
        m_edit->moveCursor(QTextCursor::End);
    }
    m_btnOk->setEnabled(!m_edit->toPlainText().isEmpty());
}

void CQuickReplyEditDlg::OnOk()
{
    const std::string gbk = QStringToGbk(m_edit->toPlainText());
    // The character limit does not bound the bytes: 100 Chinese characters take 200 bytes in GBK,
    // and the cut at 120 keeps the first 60.
    m_text = gbk.substr(0, GbkSafeLength(gbk.data(), gbk.size(), kMaxBytes));
    accept();
}
