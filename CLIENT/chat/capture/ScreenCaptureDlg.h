#pragma once

#include "CaptureTracker.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class CCaptureTipEdit;
class CScreenCaptureCtrl;
class QMenu;

// The full-screen capture window: the frozen screen, a rubber band the user drags over it, a tip box
// with the colour under the cursor, and a menu to send or save the selection or the whole screen.
// It deletes itself when it closes.
class CScreenCaptureDlg : public QWidget {
    Q_OBJECT

public:
    enum : int {
        ID_SEND_TO_CHAT = 32772,
        ID_SAVE_SELECTION = 32771,
        ID_SAVE_ALL = 32773,
        ID_CLEAR_SELECTION = 32774,
        ID_EXIT = 32775,
    };
    static constexpr UINT kTrackerStyle = CaptureTracker::solidLine | CaptureTracker::resizeOutside | 64;

    CScreenCaptureDlg(CScreenCaptureCtrl* owner, QImage screenshot);
    ~CScreenCaptureDlg() override;

    // Covers the screen and shows the tip.
    void Open();
    // The owner goes first: nothing is reported to it any more.
    void DetachOwner() { m_pCtrl = nullptr; }

    // The context menu as it would open; its actions carry the command ids.
    std::unique_ptr<QMenu> BuildContextMenu();
    void OnMenuCommand(int id);

    bool HasSelection() const { return m_bSelection != 0; }
    RECT SelectionRect() const { return m_tracker.m_rect; }
    QString TipText() const;
    QRect TipRect() const;
    const QImage& Screenshot() const { return m_screenshot; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowContextMenu(const QPoint& globalPos);
    void WriteTip();
    void RenewColour(const QPoint& point);
    void Repaint();
    void UpdateCursor(const QPoint& point);
    // The selection with its frame, clipped to the screen, becomes the selection bitmap; false when
    // nothing was copied.
    bool CopySelection();
    void ClearSelection();
    void DeliverAndClose();
    // The save dialog; the chosen path as GBK (empty when cancelled). A path GBK cannot carry is refused
    // and the dialog asks again.
    std::string AskSavePath();
    void SaveByExtension(const QImage& picture, const std::string& target);
    void OnSaveSelection();
    void OnSaveAll();
    void OnCancel();

    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    int m_bTracking = 0;
    int m_bDrawing = 0;
    int m_bSelection = 0;
    QPoint m_ptPress;
    CaptureTracker m_tracker;
    QImage m_screenshot;
    QImage m_selection;
    CScreenCaptureCtrl* m_pCtrl;
    QPointer<CCaptureTipEdit> m_tip;
    int m_bTrackerDrag = 0;
    QString m_strColour;
};
