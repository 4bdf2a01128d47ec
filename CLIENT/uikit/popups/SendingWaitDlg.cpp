/*
 * Shows a wait text in a fixed-size box that the user cannot dismiss with Enter or Escape.
 * SetMessageText only stores a text; showEvent puts it into the label through OnInitDialog each
 * time the box is shown.
 */
#include "SendingWaitDlg.h"

#include "DialogKeys.h"
#include "GbkText.h"
#include "ToolkitFont.h"

#include <QLabel>
#include <QPalette>

namespace {

// 190 by 52 dialog units in the toolkit's 12-pixel font.
constexpr int kWidth = 285;
constexpr int kHeight = 78;

} // namespace

CSendingWaitDlg::CSendingWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_text(new QLabel(this))
{
    setFixedSize(kWidth, kHeight);
    setFont(ToolkitFont(12));
    setAutoFillBackground(true);
    m_text->setObjectName(QString::number(IDC_WAIT_TEXT));
    m_text->setText(QStringLiteral("正在发送消息,请稍等 ...."));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setGeometry(10, 10, kWidth - 20, kHeight - 20);
    setStyleSheet(QStringLiteral("CSendingWaitDlg { border: 1px solid rgb(120, 150, 200); }"));
}

void CSendingWaitDlg::SetMessageText(const QString& text)
{
    m_message = text;
}

QString CSendingWaitDlg::ShownText() const
{
    return m_text->text();
}

void CSendingWaitDlg::Start()
{
    setWindowModality(Qt::WindowModal);
    // Without a parent the box is not moved here.
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    open();
}

void CSendingWaitDlg::showEvent(QShowEvent* event)
{
    // Runs before the base handler so that the label has its text when the box appears.
    OnInitDialog();
    QDialog::showEvent(event);
}

void CSendingWaitDlg::OnInitDialog()
{
    // Length counts in GBK bytes, so two Chinese characters are enough and three Latin letters are
    // not. A shorter text leaves the label as it was.
    if (QStringToGbk(m_message).size() >= static_cast<std::size_t>(kMinTextBytes))
        m_text->setText(m_message);
}

void CSendingWaitDlg::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape closes the box.
    if (!SwallowEnterAndEscape(event))
        QDialog::keyPressEvent(event);
}
