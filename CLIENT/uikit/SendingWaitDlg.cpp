/*
 * Shows a small frameless notice, centred on its parent, that blocks the parent window while the
 * caller carries on.
 */
#include "SendingWaitDlg.h"

#include "GbkText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr std::size_t kMinTextBytes = 4;

} // namespace

CSendingWaitDlg::CSendingWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_label(new QLabel(QStringLiteral("正在发送消息,请稍等 ...."), this))
{
    // 190 by 52 dialog units.
    setFixedSize(285, 85);
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    setWindowModality(Qt::WindowModal);
}

QString CSendingWaitDlg::ShownText() const
{
    return m_label->text();
}

void CSendingWaitDlg::Start()
{
    // The length counts GBK bytes, so two Chinese characters or four ASCII letters suffice;
    // shorter text leaves the label as it was.
    if (QStringToGbk(m_text).size() >= kMinTextBytes)
        m_label->setText(m_text);
    if (parentWidget()) {
        const QRect owner = parentWidget()->frameGeometry();
        // Subtracting half the dialog's size turns the owner's centre into a top-left corner.
        move(owner.center() - rect().center());
    }
    open();
}

void CSendingWaitDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close on Escape and could press a default button on Enter, so these keys are
    // swallowed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
