#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class CControlTimers;
class CGdiPlusAnimImage;
class CGdiPlusImage;

// The text after the last '.' of path, in lower case; false when the path has no '.'.
bool GetPortraitFileExtension(const QString& path, QString& extension);
// Whether a file is at the path (relative paths are taken from the program folder).
bool PortraitFileExists(const QString& path);

// A user's head image: the picture scaled into a rounded frame, a GIF played frame by frame, a small
// presence icon over the lower right corner, and a click message for the window that wants to know.
class CPortraitCtrl : public QWidget {
    Q_OBJECT

public:
    enum class Overlay { None, Hide, Idle };

    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT kAnimationPeriod = 60;

    explicit CPortraitCtrl(QWidget* parent = nullptr);
    ~CPortraitCtrl() override;

    // Loads the picture first when path is not empty, then becomes a visible child of parent at rect. A
    // left-button release sends clickMessage (both parameters 0) to notify when both are set.
    bool Create(UINT id, QWidget* parent, const QRect& rect, const QString& path, UINT clickMessage, HWND notify);
    // 1 when the picture was read; a picture already held stays and the call fails: free first.
    bool LoadPicture(const QString& path);
    // Drops the picture and the remembered presence.
    void FreePicture();
    // Plays (on) or pauses (off) an animated picture; nothing before Create.
    void Animate(bool on);
    void SetBorderColor(COLORREF colour) { m_borderColor = colour; }
    void SetCornerSize(int width, int height);
    void SetMargin(int pixels) { m_margin = pixels; }
    // The presence look of the signed-in user's own portrait and of another user's.
    void SetStatus(std::string_view keyword);
    void SetContactStatus(std::string_view keyword);

    UINT ControlId() const { return m_id; }
    const QString& PicturePath() const { return m_path; }
    bool HasPicture() const;
    bool IsAnimated() const { return m_animated != nullptr; }
    const CGdiPlusAnimImage* AnimatedPicture() const { return m_animated.get(); }
    bool IsAnimating() const { return m_animating; }
    const std::string& Status() const { return m_status; }
    Overlay OverlayIcon() const { return m_overlay; }
    int Margin() const { return m_margin; }
    COLORREF BorderColor() const { return m_borderColor; }
    // How many times a picture was read since the control was made.
    int LoadCount() const { return m_loads; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnTimer(UINT_PTR id);
    // An animated picture that decoded into at least one frame.
    bool HasFrames() const;
    // Reads the picture at the remembered path again; the remembered presence is cleared by the free.
    void Reload();
    void ApplyPresence(std::string_view keyword, bool own);
    void LoadIcons();

    std::unique_ptr<CGdiPlusAnimImage> m_animated;
    std::unique_ptr<CGdiPlusImage> m_still;
    QString m_path;
    COLORREF m_borderColor = MakeColorRef(148, 178, 231);
    int m_cornerWidth = 6;
    int m_cornerHeight = 6;
    bool m_animating = false;
    int m_margin = 2;
    UINT m_clickMessage = 0;
    HWND m_notify = 0;
    UINT m_id = 0;
    std::string m_status;
    QPixmap m_hideIcon;
    QPixmap m_idleIcon;
    Overlay m_overlay = Overlay::None;
    int m_loads = 0;
    bool m_created = false;
    std::unique_ptr<CControlTimers> m_timers;
};
