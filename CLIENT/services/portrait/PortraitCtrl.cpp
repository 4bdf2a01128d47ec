/*
 * Holds one user's head image and paints it in a rounded frame with a presence icon. A GIF goes
 * into m_animated and other pictures into m_still, and painting prefers the animation once it has
 * frames. Create has to come before Animate takes effect, since it makes the timers, and
 * FreePicture before another picture of the same sort is loaded. A presence change may read the
 * picture again from m_path, which therefore outlives the picture itself.
 */
#include "PortraitCtrl.h"

#include "ControlTimers.h"
#include "GdiPlusAnimImage.h"
#include "GdiPlusImage.h"
#include "ProgramFolder.h"
#include "SkinBitmap.h"
#include "WindowTable.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

Q_LOGGING_CATEGORY(lcPortraitPicture, "vorlan.services.portrait.picture")

namespace {

constexpr int kOverlaySize = 16;

} // namespace

// Without a dot, extension is left untouched. A path that ends in a dot succeeds with an empty
// extension.
bool GetPortraitFileExtension(const QString& path, QString& extension)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    extension = path.mid(dot + 1).toLower();
    return true;
}

bool PortraitFileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(ResolveProgramPath(path)).isFile();
}

CPortraitCtrl::CPortraitCtrl(QWidget* parent)
    : QWidget(parent)
{
}

CPortraitCtrl::~CPortraitCtrl() = default;

bool CPortraitCtrl::Create(UINT id, QWidget* parent, const QRect& rect, const QString& path, UINT clickMessage,
                           HWND notify)
{
    // A picture that fails to load does not stop the creation; the control then shows an empty
    // frame. Loading also precedes the parent check, so a false result can still leave a picture
    // held.
    if (!path.isEmpty())
        LoadPicture(path);
    if (!parent)
        return false;
    m_id = id;
    setObjectName(QStringLiteral("portrait%1").arg(id));
    setParent(parent);
    setGeometry(rect);
    m_clickMessage = clickMessage;
    m_notify = notify;
    m_timers = std::make_unique<CControlTimers>(*this, [this](UINT_PTR timer) { OnTimer(timer); });
    LoadIcons();
    // Animate tests this flag and then uses m_timers without a null check, so the flag is set only
    // after the timers exist.
    m_created = true;
    show();
    return true;
}

void CPortraitCtrl::LoadIcons()
{
    // Missing icon files leave the presence without its small picture.
    m_hideIcon = QPixmap::fromImage(LoadToolbarIcon(ResolveProgramPath(QStringLiteral("Skins/protraithide.ico"))));
    m_idleIcon = QPixmap::fromImage(LoadToolbarIcon(ResolveProgramPath(QStringLiteral("Skins/protraitidle.ico"))));
}

bool CPortraitCtrl::LoadPicture(const QString& path)
{
    QString extension;
    if (!GetPortraitFileExtension(path, extension))
        return false;
    const QString full = ResolveProgramPath(path);
    bool loaded = false;
    if (extension == QLatin1String("gif")) {
        if (m_animated)
            return false;
        // A file that does not decode leaves an empty picture held until FreePicture.
        m_animated = std::make_unique<CGdiPlusAnimImage>();
        loaded = m_animated->Load(full) && HasFrames();
    } else {
        if (m_still)
            return false;
        m_still = std::make_unique<CGdiPlusImage>();
        loaded = m_still->Load(full);
    }
    if (!loaded) {
        qCWarning(lcPortraitPicture) << "portrait picture does not decode; the frame shows empty:" << full;
        return false;
    }
    // Set only after a successful read, so Reload goes back to the last path that decoded.
    m_path = path;
    ++m_loads;
    update();
    return true;
}

// m_path and the overlay are kept: Reload and ApplyPresence still need the path once the picture
// is gone.
void CPortraitCtrl::FreePicture()
{
    m_animated.reset();
    m_still.reset();
    update();
    m_status.clear();
}

bool CPortraitCtrl::HasPicture() const
{
    return HasFrames() || (m_still && m_still->GetWidth() > 0);
}

// An animation object may be held without an image or with no frames after a failed load, so the
// levels are tested in turn.
bool CPortraitCtrl::HasFrames() const
{
    return m_animated && m_animated->FrameImage() && m_animated->FrameImage()->FrameCount() > 0;
}

void CPortraitCtrl::Animate(bool on)
{
    if (!m_created)
        return;
    // The wish is remembered even if a still picture is held, but only an animated one touches the
    // timer.
    m_animating = on;
    if (!m_animated)
        return;
    if (on) {
        m_animated->Resume();
        m_timers->Start(kAnimationTimer, kAnimationPeriod);
    } else {
        m_animated->Pause();
        m_timers->Stop(kAnimationTimer);
    }
}

void CPortraitCtrl::SetCornerSize(int width, int height)
{
    m_cornerWidth = width;
    m_cornerHeight = height;
}

void CPortraitCtrl::OnTimer(UINT_PTR id)
{
    // The picture may have been freed while the timer still runs.
    if (id != kAnimationTimer || !m_animated)
        return;
    // A frame stays for its own delay; the timer only looks whether that has passed.
    m_animated->Tick(this);
}

void CPortraitCtrl::Reload()
{
    // The path is copied and the picture freed first, because LoadPicture does nothing while its
    // slot is taken.
    const QString path = m_path;
    FreePicture();
    LoadPicture(path);
}

void CPortraitCtrl::SetStatus(std::string_view keyword)
{
    ApplyPresence(keyword, true);
}

void CPortraitCtrl::SetContactStatus(std::string_view keyword)
{
    ApplyPresence(keyword, false);
}

void CPortraitCtrl::ApplyPresence(std::string_view keyword, bool own)
{
    // An empty keyword is let through even when the status is empty too, because a fresh control
    // starts with that status.
    if (!keyword.empty() && keyword == m_status)
        return;
    // Without a picture read before there is nothing to show, and the keyword is not remembered
    // either.
    if (m_path.isEmpty())
        return;
    m_status = keyword;
    // A hidden contact looks logged out; only the own portrait shows that it is hidden.
    const bool unchanged = keyword == "logout" || (!own && (keyword == "hide" || keyword.empty()));
    // "hide" on a contact takes this branch and shows no icon, while on the own portrait it
    // reloads and shows the hide icon. A keyword such as "away" gives the idle icon to both.
    if (unchanged) {
        m_overlay = Overlay::None;
    } else {
        Reload();
        if (keyword == "online")
            m_overlay = Overlay::None;
        else if (keyword == "hide")
            m_overlay = Overlay::Hide;
        else
            m_overlay = Overlay::Idle;
    }
    // Reload clears the status through FreePicture, so it has to be set again here.
    m_status = keyword;
    update();
}

void CPortraitCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ColorRefToQColor(m_borderColor), 1));
    p.setBrush(Qt::white);
    // The one-pixel pen would fall outside the right and bottom edges, so the frame is drawn one
    // pixel smaller. The corner sizes are full widths, hence the halves as radii.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -1, -1), m_cornerWidth / 2.0, m_cornerHeight / 2.0);
    const QRect inner = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    if (HasFrames())
        m_animated->Draw(&p, inner, true);
    else if (m_still)
        m_still->Draw(&p, inner.left(), inner.top(), inner.width(), inner.height(), 0, 0,
                      static_cast<int>(m_still->GetWidth()), static_cast<int>(m_still->GetHeight()));
    const QPixmap* overlay = m_overlay == Overlay::Hide ? &m_hideIcon : m_overlay == Overlay::Idle ? &m_idleIcon : nullptr;
    // The icon ends two pixels short of the right edge and touches the bottom: in a 120-pixel-wide
    // control it starts at x = 102.
    if (overlay && !overlay->isNull())
        p.drawPixmap(QRect(width() - 18, height() - kOverlaySize, kOverlaySize, kOverlaySize), *overlay);
}

void CPortraitCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_notify && m_clickMessage)
        SendMessage(m_notify, m_clickMessage, 0, 0);
}
