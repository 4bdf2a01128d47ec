/*
 * Lays out three labels, the sign line with the presence text beside it and the content line
 * below, and turns a left click on the presence text into StatusClicked. The setters write
 * straight to the labels, and the sign and content getters read them back.
 */
#include "OwnStatusHeader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

COwnStatusHeader::COwnStatusHeader(QWidget* parent)
    : QWidget(parent)
    , m_signLabel(new QLabel(this))
    , m_statusLabel(new QLabel(this))
    , m_contentLabel(new QLabel(this))
{
    m_signLabel->setObjectName(QStringLiteral("signLine"));
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    m_contentLabel->setObjectName(QStringLiteral("contentLine"));
    m_statusLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse release is caught in eventFilter.
    m_statusLabel->installEventFilter(this);
    QFont bold = m_signLabel->font();
    bold.setBold(true);
    m_signLabel->setFont(bold);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_signLabel);
    top->addWidget(m_statusLabel);
    top->addStretch(1);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    rows->addLayout(top);
    rows->addWidget(m_contentLabel);
}

void COwnStatusHeader::SetSignLine(const QString& text)
{
    m_signLabel->setText(text);
}

void COwnStatusHeader::SetStatusText(const QString& text)
{
    // Kept without the brackets: "Away" is shown as "[Away]", while StatusText() gives "Away".
    m_status = text;
    m_statusLabel->setText(text.isEmpty() ? QString() : QStringLiteral("[%1]").arg(text));
}

void COwnStatusHeader::SetContentLine(const QString& text)
{
    m_contentLabel->setText(text);
}

QString COwnStatusHeader::SignLine() const
{
    return m_signLabel->text();
}

QString COwnStatusHeader::ContentLine() const
{
    return m_contentLabel->text();
}

bool COwnStatusHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_statusLabel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit StatusClicked();
        // True ends the event here, so the label itself does not handle this release.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
