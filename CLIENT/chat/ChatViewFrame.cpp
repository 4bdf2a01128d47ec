/*
 * Builds the text view inside the frame, keeps it at the frame's size and paints what lies behind
 * it. Create has to come first, because it makes the view and reads the transparency flag; a
 * background can be set at any time and is rendered once, then stretched by each paint. Link
 * messages go up to the parent.
 */
#include "ChatViewFrame.h"

#include "ChatRichEd.h"
#include "GbkText.h"
#include "OlePicture.h"

#include <QDebug>
#include <QPainter>

ChatViewFrame::ChatViewFrame(QWidget* parent) : QWidget(parent) {}

ChatViewFrame::~ChatViewFrame() = default;

bool ChatViewFrame::Create(QWidget* parent, const QRect& rect)
{
    // A second call is refused while the view lives.
    if (m_edit)
        return false;
    setParent(parent);
    setGeometry(rect);
    hide();

    auto* edit = new CChatRichEd(this);
    edit->setObjectName(QStringLiteral("ChatRichEd%1").arg(kEditId));
    edit->setFrameShape(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The flag is read only here, so setting it after Create changes nothing.
    if (m_transparent == 1) {
        // The frame's colour or picture shows through the text.
        edit->viewport()->setAutoFillBackground(false);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
    }
    edit->setGeometry(0, 0, rect.width(), rect.height());
    m_edit = edit;
    m_editCreated = true;
    m_backgroundRect = QRect(QPoint(0, 0), rect.size());
    return true;
}

void ChatViewFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events can arrive before Create has made the view.
    if (!m_editCreated || !m_edit)
        return;
    // With a side under 11 pixels the view keeps its last geometry.
    if (width() < kMinEditSide || height() < kMinEditSide)
        return;
    // Starting at 1 leaves the left border column uncovered.
    m_edit->setGeometry(1, 0, width(), height());
}

void ChatViewFrame::SetBackgroundPicture(std::string_view path)
{
    m_backgroundPath = std::string(path);
    // The old picture goes before the new one is tried, so a failed load leaves the plain colour.
    m_background = QPixmap();
    m_backgroundRect = rect();

    const QString file = GbkToQString(path);
    COlePicture picture;
    if (!picture.LoadFromFile(file) || !picture.HasPicture()) {
        qWarning() << "chat background not loaded:" << file;
        m_hasBackground = false;
        update();
        return;
    }
    // An empty frame gets no pixmap, which is why paintEvent also tests for a null one.
    if (!m_backgroundRect.isEmpty()) {
        m_background = QPixmap(m_backgroundRect.size());
        QPainter painter(&m_background);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        picture.Render(&painter, 0, 0, m_background.width(), m_background.height());
    }
    picture.Free();
    m_hasBackground = true;
    update();
}

void ChatViewFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, m_backgroundColour);
    if (m_hasBackground && !m_background.isNull())
        painter.drawPixmap(client, m_background, m_background.rect());
    if (!m_border)
        return;
    // The white lines come last, so the top right and bottom left corners they share with the
    // black ones end up white.
    painter.setPen(Qt::black);
    painter.drawLine(client.topLeft(), client.topRight());
    painter.drawLine(client.topLeft(), client.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(client.bottomLeft(), client.bottomRight());
    painter.drawLine(client.topRight(), client.bottomRight());
}

LRESULT ChatViewFrame::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CHAT_LINK)
        return 0;
    // For WM_CHAT_LINK, lParam must hold a pointer to the link's text.
    return SendChatLinkToParent(this, wParam, reinterpret_cast<const char*>(lParam));
}
