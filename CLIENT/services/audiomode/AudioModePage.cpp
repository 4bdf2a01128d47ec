/*
 * Shows two radio buttons and a picture of the chosen device. A click stores the mode and repaints
 * the picture's area; the owner reads the choice through Mode(). The picture's place follows from
 * the speakers button, so layout has to come before painting.
 */
#include "AudioModePage.h"

#include <QLabel>
#include <QPainter>
#include <QRadioButton>

CAudioModePage::CAudioModePage(int mode, QWidget* parent) : CGradientHeaderDialog(parent), m_nMode(mode ? 1 : 0)
{
    setObjectName(QStringLiteral("audioModePage"));
    // Qt::Widget lets the page sit inside its parent instead of being a window.
    setWindowFlags(Qt::Widget);
    SetHeaderText(QStringLiteral("音频设置"));
    m_bmpSpeakers.LoadFromFile(QStringLiteral("Skins/Audio/soundbox.bmp"), true);
    m_bmpEarphones.LoadFromFile(QStringLiteral("Skins/Audio/earphone.bmp"), true);
    m_label = new QLabel(QStringLiteral("请根据您目前所使用的音频设备来设置相应的音频通话模式，以达到最佳的通话效果："), this);
    m_label->setObjectName(QStringLiteral("static1207"));
    m_label->setWordWrap(true);
    m_btnSpeakers = new QRadioButton(QStringLiteral("使用外置音箱(强制回音消除)"), this);
    m_btnSpeakers->setObjectName(QStringLiteral("radio1540"));
    m_btnEarphones = new QRadioButton(QStringLiteral("使用耳机(推荐)"), this);
    m_btnEarphones->setObjectName(QStringLiteral("radio1541"));
    (m_nMode == 1 ? m_btnSpeakers : m_btnEarphones)->setChecked(true);
    // clicked is not emitted by setChecked, so checking a button from code leaves m_nMode
    // unchanged.
    connect(m_btnSpeakers, &QRadioButton::clicked, this, [this] { SetMode(1); });
    connect(m_btnEarphones, &QRadioButton::clicked, this, [this] { SetMode(0); });
}

void CAudioModePage::SetMode(int mode)
{
    m_nMode = mode;
    update(PictureRect());
}

QRect CAudioModePage::PictureRect() const
{
    const QRect speakers = m_btnSpeakers->geometry();
    const QSize size = m_bmpSpeakers.Image().size();
    // bottom() is the last row inside the button: 104 + 20 - 1 = 123, so the picture starts at
    // 129.
    return QRect(QPoint(speakers.left(), speakers.bottom() + 1 + 5), size);
}

void CAudioModePage::resizeEvent(QResizeEvent* event)
{
    CGradientHeaderDialog::resizeEvent(event);
    const int w = width();
    m_label->setGeometry(10, 38, w - 20, 36);
    m_btnEarphones->setGeometry(20, 80, w - 30, 20);
    m_btnSpeakers->setGeometry(20, 104, w - 30, 20);
}

void CAudioModePage::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class paints over the white ground.
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const QRect picture = PictureRect();
        (m_nMode == 1 ? m_bmpSpeakers : m_bmpEarphones).Draw(&p, picture.left(), picture.top());
    }
    CGradientHeaderDialog::paintEvent(event);
}
