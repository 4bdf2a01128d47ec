/*
 * Puts the main window's icon into the desktop tray and turns what the user does there into
 * messages for the owner window. An activation passes through MouseMessageOf() and goes out as
 * WM_TRAY_NOTIFY, so the window need not know about Qt's tray class. Pictures are drawn on demand
 * from the state. The hot keys are handed to CGlobalHotKeys for the same owner window; the capture
 * keys can be asked for repeatedly, since failures are remembered.
 */
#include "MainTrayIcon.h"

#include "GlobalHotKeys.h"
#include "WindowTable.h"

#include <QIcon>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTrayIcon, "vorlan.main.trayicon")

namespace {

// Windows virtual key codes; a letter's code is its capital letter in ASCII.
constexpr UINT VK_F9 = 120;
constexpr UINT VK_X = 'X';
constexpr UINT VK_A = 'A';
constexpr UINT VK_NUMPAD1 = 97;

// The tray pictures are drawn here: a round face in the colour of the state.
QIcon TrayPicture(TrayIconKind kind)
{
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined, so it must be filled. Blank stops after this and
    // gives a valid icon that shows nothing.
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
    // Offline and states without a colour of their own come out grey.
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

// What the shell would report for each activation: a press of the left button comes as its release,
// which the main window tells apart from a double click by waiting.
LPARAM MouseMessageOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    // Other activations, such as a middle click, give 0, which the caller takes as nothing to
    // send.
    default:
        return 0;
    }
}

} // namespace

CMainTrayIcon::CMainTrayIcon(QWidget* parent, HWND owner)
    : m_owner(owner),
      m_tray(std::make_unique<QSystemTrayIcon>(TrayPicture(TrayIconKind::Offline), parent)),
      m_hotKeys(std::make_unique<CGlobalHotKeys>(owner))
{
    // The icon is also the context object, so the connection ends with it. The unique_ptr owns the
    // icon although it has a Qt parent, so this object must be destroyed before that parent.
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (const LPARAM message = MouseMessageOf(reason))
                             SendMessage(m_owner, WM_TRAY_NOTIFY, TRAY_ICON_ID, message);
                     });
}

// Defined here because the header only declares the classes its unique_ptrs delete.
CMainTrayIcon::~CMainTrayIcon() = default;

void CMainTrayIcon::Add()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
}

// The kind is kept even while no icon is shown, so Icon() gives the last one set.
void CMainTrayIcon::SetIcon(TrayIconKind icon)
{
    m_icon = icon;
    m_tray->setIcon(TrayPicture(icon));
}

void CMainTrayIcon::SetTip(const QString& tip)
{
    m_tray->setToolTip(tip);
}

void CMainTrayIcon::Delete()
{
    m_tray->hide();
}

bool CMainTrayIcon::IsShown() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && m_tray->isVisible();
}

void CMainTrayIcon::RegisterHotKeys()
{
    m_hotKeys->Register(HOTKEY_SHOW_FIRST, MOD_CONTROL | MOD_ALT, VK_F9);
    m_hotKeys->Register(HOTKEY_SHOW_SECOND, MOD_CONTROL | MOD_ALT, VK_X);
}

void CMainTrayIcon::UnregisterHotKeys()
{
    m_hotKeys->Unregister(HOTKEY_SHOW_FIRST);
    m_hotKeys->Unregister(HOTKEY_SHOW_SECOND);
}

void CMainTrayIcon::RegisterCaptureKeys()
{
    if (m_bCaptureUnavailable)
        return;
    if (!CGlobalHotKeys::Available()) {
        m_bCaptureUnavailable = true;
        qCInfo(lcTrayIcon) << "the screen capture keys are unavailable: no X11 display";
        return;
    }
    const std::pair<int, UINT> keys[] = {{HOTKEY_CAPTURE_FIRST, VK_NUMPAD1}, {HOTKEY_CAPTURE_SECOND, VK_A}};
    for (const auto& [id, key] : keys) {
        // A key already held is skipped, so repeated calls add nothing. A refused one stays
        // skipped for this object's life, while the other key can still be registered.
        if (m_hotKeys->IsRegistered(id) || m_refusedCaptureKeys.count(id) != 0)
            continue;
        if (!m_hotKeys->Register(id, MOD_CONTROL | MOD_ALT, key)) {
            m_refusedCaptureKeys.insert(id);
            qCInfo(lcTrayIcon) << "the X server refused screen capture key" << id;
        }
    }
}

std::unique_ptr<IMainTray> MakeDesktopTray(QWidget* parent, HWND owner)
{
    return std::make_unique<CMainTrayIcon>(parent, owner);
}
