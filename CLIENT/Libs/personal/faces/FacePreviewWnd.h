#pragma once

#include "EmoticonRecord.h"
#include "WindowTable.h"

#include <QWidget>

#include <string_view>

// A picture fitted into a small framed box: small pictures keep their size and stand in the middle, large
// ones are squeezed to the box, each axis by itself. A GIF animates on the window's 20 ms timer, each
// frame shown for its own delay (delays below 40 ms count as 100 ms). The window holds its own copy of the
// record it shows.
class CFacePreviewWnd : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT kAnimationPeriodMs = 20;
    static constexpr int kShortestFrameMs = 40;
    static constexpr int kShortFrameMs = 100;
    static constexpr COLORREF kFrameColour = RGB(58, 141, 207);

    ~CFacePreviewWnd() override;

    // Shows the record's picture (its path, tip and shortcut are copied); null empties the box.
    void LoadRecord(const EmoticonRecord* record);
    void Clear();

    const EmoticonRecord& Shown() const { return m_record; }
    QRect FittedRect() const;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    CFacePreviewWnd(int side, QWidget* parent);
    void LoadPath(std::string_view path);
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void StartAnimation();
    void StopAnimation();

    CWindowRegistration m_registration;
    EmoticonRecord m_record;
    DWORD m_lastStep = 0;
};

// The preview box of the add dialog and of the manager's list page, 112 x 112.
class CFacePreviewBox final : public CFacePreviewWnd {
    Q_OBJECT

public:
    static constexpr int kSide = 112;

    explicit CFacePreviewBox(QWidget* parent);

    // Shows a picture file (GBK path); an empty path empties the box.
    void LoadFile(std::string_view path);
};

// The preview over a picker page, 84 x 84, showing the emoticon under the mouse. It loads nothing
// without an owner picker.
class CFaceHoverPreview final : public CFacePreviewWnd {
    Q_OBJECT

public:
    static constexpr int kSide = 84;

    CFaceHoverPreview(QWidget* owner, QWidget* parent);

    void LoadHovered(const EmoticonRecord* record);

private:
    QWidget* m_owner;
};
