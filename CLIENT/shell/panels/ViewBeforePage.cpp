#include "ViewBeforePage.h"

#include "ToolkitFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kTextPixelSize = 15;

} // namespace

CViewBeforePage::CViewBeforePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("viewBeforePage"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    m_text = new QLabel(WaitingText(), this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // The caption's bold Chinese face: a bold Latin family would draw the Chinese in a further bold face,
    // megabytes more in memory.
    m_text->setFont(ToolkitFont(kTextPixelSize, QFont::Bold));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    hide();
}

QString CViewBeforePage::WaitingText()
{
    return QStringLiteral("正在从服务器上获得信息");
}
