/*
 * Runs one capture window at a time and turns its selection into a BMP file whose path goes to the
 * waiting target window. The QPointer to the window decides whether a request opens a new one or
 * brings the existing one forward.
 */
#include "ScreenCaptureCtrl.h"

#include "ChatNotify.h"
#include "ChatPictureHelpers.h"
#include "GbkText.h"
#include "ScreenCaptureDlg.h"
#include "ScreenSource.h"
#include "WindowTable.h"

#include <QDebug>
#include <QDir>
#include <QImage>

CScreenCaptureCtrl::CScreenCaptureCtrl() = default;

CScreenCaptureCtrl::~CScreenCaptureCtrl()
{
    // An open capture window must not report to an owner that is gone.
    if (CScreenCaptureDlg* window = m_pCaptureWnd.data()) {
        window->DetachOwner();
        delete window;
    }
}

void CScreenCaptureCtrl::SetPictureFolder(std::string_view folder)
{
    m_strPictureFolder = std::string(folder);
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    if (!m_strPictureFolder.empty() && m_strPictureFolder.back() != '/')
        m_strPictureFolder += '/';
}

CScreenCaptureDlg* CScreenCaptureCtrl::CaptureWindow() const
{
    return m_pCaptureWnd.data();
}

IScreenSource& CScreenCaptureCtrl::ScreenSource() const
{
    return m_pSource ? *m_pSource : DesktopScreenSource();
}

void CScreenCaptureCtrl::ShowCaptureDialog()
{
    if (CScreenCaptureDlg* window = m_pCaptureWnd.data()) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    // The screen is grabbed before the window is constructed, so the window cannot appear in its
    // own picture.
    auto* window = new CScreenCaptureDlg(this, ScreenSource().GrabScreen());
    m_pCaptureWnd = window;
    window->Open();
}

void CScreenCaptureCtrl::OnCaptureWindowGone(CScreenCaptureDlg* window)
{
    // A report from any window other than the current one must not clear the pointer.
    if (m_pCaptureWnd.data() == window)
        m_pCaptureWnd = nullptr;
}

std::string CScreenCaptureCtrl::Deliver(const QImage& selection)
{
    if (selection.isNull())
        return {};
    char name[40] = {};
    MakeGuidFileName(name, sizeof name);
    const std::string path = m_strPictureFolder + name + ".bmp";
    QDir().mkpath(GbkToQString(m_strPictureFolder));
    // A file that is not there is not offered to anyone.
    if (!SaveBitmapAsBmp(selection, path)) {
        qWarning() << "screen capture: the picture could not be written to" << GbkToQString(path);
        return {};
    }
    // The message carries a pointer into a local string, so a receiver that keeps the path must
    // copy it.
    if (m_hTarget != 0)
        SendMessage(m_hTarget, WM_INSERT_PICTURE, reinterpret_cast<WPARAM>(path.c_str()), 0);
    // A target serves one delivered picture. The early returns above leave it set.
    m_hTarget = 0;
    return path;
}
