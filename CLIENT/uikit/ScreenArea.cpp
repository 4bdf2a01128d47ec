#include "ScreenArea.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Fits the window when it is shown and again once its frame is known: the window manager puts the frame
// around a shown window without moving the window itself, so the first paint after the showing is the first
// moment that is sure to know it. The user may move the window anywhere afterwards.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget& window) : QObject(&window), m_window(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            m_framed = false;
            KeepOnScreen(m_window);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            if (!m_framed && m_window.isVisible() && m_window.frameGeometry() != m_window.geometry()) {
                m_framed = true;
                // Not from inside the event that told it: the window moves once that has been handled.
                QMetaObject::invokeMethod(
                    this, [this] { KeepOnScreen(m_window); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_framed = false;
};

} // namespace

QRect FitRectInto(const QRect& rect, const QRect& area)
{
    const QSize size = rect.size().boundedTo(area.size());
    const int x = std::clamp(rect.left(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(rect.top(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

void KeepOnScreen(QWidget& window)
{
    if (!window.isWindow() || window.isMaximized() || window.isFullScreen())
        return;
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window.frameGeometry();
    const QRect fitted = FitRectInto(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    if (fitted.size() != frame.size())
        window.resize(window.size() - (frame.size() - fitted.size()));
    window.move(fitted.topLeft());
}

void KeepOnScreenWhenShown(QWidget& window)
{
    new ScreenKeeper(window);
}
