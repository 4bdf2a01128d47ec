#pragma once

#include "ScreenCaptureTool.h"
#include "WinTypes.h"

#include <QPointer>

#include <string>
#include <string_view>

class CScreenCaptureDlg;
class IScreenSource;
class QImage;

// The screen capture's owner, kept by the main window: it opens the capture window on demand and hands
// each captured picture, as a file in its picture folder, to the window that asked for it.
class CScreenCaptureCtrl : public IScreenCaptureTool {
public:
    CScreenCaptureCtrl();
    ~CScreenCaptureCtrl() override;
    CScreenCaptureCtrl(const CScreenCaptureCtrl&) = delete;
    CScreenCaptureCtrl& operator=(const CScreenCaptureCtrl&) = delete;

    // The folder of the captured pictures (GBK, ending in '/').
    void SetPictureFolder(std::string_view folder);
    const std::string& PictureFolder() const { return m_strPictureFolder; }
    void SetTargetWindow(HWND window) override { m_hTarget = window; }
    HWND TargetWindow() const { return m_hTarget; }
    void ShowCaptureDialog() override;
    CScreenCaptureDlg* CaptureWindow() const;

    // Where the pictures of the screen come from (null: the desktop).
    void SetScreenSource(IScreenSource* source) { m_pSource = source; }
    IScreenSource& ScreenSource() const;

    // The capture window's result: saved as a BMP file in the picture folder and sent to the target,
    // which is then cleared. The path written, empty when nothing was.
    std::string Deliver(const QImage& selection);
    void OnCaptureWindowGone(CScreenCaptureDlg* window);

private:
    std::string m_strPictureFolder;
    HWND m_hTarget = 0;
    QPointer<CScreenCaptureDlg> m_pCaptureWnd;
    IScreenSource* m_pSource = nullptr;
};
