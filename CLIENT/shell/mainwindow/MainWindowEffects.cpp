#include "MainWindowEffects.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

// The tray pictures are drawn here: a round face in the colour of the state.
QIcon TrayIcon(TrayIconKind kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    if (kind == TrayIconKind::Blank)
        return QIcon(pixmap);
    QColor colour;
    switch (kind) {
    case TrayIconKind::Online:
        colour = QColor(46, 160, 67);
        break;
    case TrayIconKind::Present:
        colour = QColor(230, 160, 20);
        break;
    case TrayIconKind::Hidden:
        colour = QColor(120, 150, 200);
        break;
    default:
        colour = QColor(150, 150, 150);
        break;
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    p.drawEllipse(1, 1, 13, 13);
    return QIcon(pixmap);
}

class CDesktopTray final : public IMainTray {
public:
    explicit CDesktopTray(QWidget* parent) : m_icon(parent) { m_icon.setIcon(TrayIcon(TrayIconKind::Offline)); }

    void Add() override
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            m_icon.show();
    }
    void SetIcon(TrayIconKind icon) override { m_icon.setIcon(TrayIcon(icon)); }
    void SetTip(const QString& tip) override { m_icon.setToolTip(tip); }
    void Delete() override { m_icon.hide(); }
    // Global hot keys need the display server's grab, which this tray does not take.
    void RegisterHotKeys() override {}
    void UnregisterHotKeys() override {}

private:
    QSystemTrayIcon m_icon;
};

class CNotifyPopupWindow final : public INotifyPopup {
public:
    explicit CNotifyPopupWindow(QWidget* parent)
        : m_frame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        m_frame.setFrameShape(QFrame::Box);
        m_frame.setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(&m_frame);
        m_title = new QLabel(&m_frame);
        m_text = new QLabel(&m_frame);
        m_text->setWordWrap(true);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        layout->addWidget(m_title);
        layout->addWidget(m_text);
        m_frame.resize(200, 120);
    }

    void Hide() override { m_frame.hide(); }

    void Show(const PopupContent& content, bool activate) override
    {
        m_title->setText(content.title);
        m_text->setText(content.text.trimmed());
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_frame.move(area.right() - m_frame.width() - 4, area.bottom() - m_frame.height() - 4);
        }
        m_frame.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        m_frame.show();
        if (activate)
            m_frame.activateWindow();
    }

private:
    QFrame m_frame;
    QLabel* m_title;
    QLabel* m_text;
};

} // namespace

std::unique_ptr<IMainTray> MakeDesktopTray(QWidget* parent)
{
    return std::make_unique<CDesktopTray>(parent);
}

std::unique_ptr<INotifyPopup> MakeNotifyPopup(QWidget* parent)
{
    return std::make_unique<CNotifyPopupWindow>(parent);
}
