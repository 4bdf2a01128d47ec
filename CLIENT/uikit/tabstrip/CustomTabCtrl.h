#pragma once

#include "ControlTimers.h"
#include "CustomTabEntry.h"
#include "CustomTabTypes.h"
#include "TabButtonFaces.h"

#include <QCursor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A strip of trapezoid tabs hanging from its top edge, each overlapping its neighbours by half the strip's
// height, with scroll buttons at the left end when the tabs do not fit. Tabs can be selected, highlighted,
// dragged to a new place or copied with Ctrl, and their labels edited in place. Everything is reported to
// the owner window as WM_NOTIFY with a TabNotifyRecord.
class CCustomTabCtrl : public QWidget {
    Q_OBJECT

public:
    // Timer 1 repeats a held scroll button; timer 2 starts a drag and then follows the Ctrl key.
    static constexpr UINT_PTR kRepeatTimer = 1;
    static constexpr UINT_PTR kDragTimer = 2;
    static constexpr UINT kRepeatPeriodMs = 100;
    static constexpr DWORD kRepeatStepMs = 250;
    static constexpr UINT kDragDelayMs = 300;
    static constexpr UINT kDragPeriodMs = 10;
    static constexpr int kLabelEditLimit = 30;
    static constexpr int kLabelEditId = 1;

    // Where the scroll faces come from; the visual style is read again on every theme change.
    using ThemeFactory = std::function<std::unique_ptr<ThemeApi>()>;

    explicit CCustomTabCtrl(QWidget* parent = nullptr);
    ~CCustomTabCtrl() override;

    // Places the strip in parent at rect, shows it and sends notifications with id to owner.
    bool Create(QWidget* parent, const QRect& rect, int id, HWND owner);
    HWND GetSafeHwnd() const { return m_timers.hwnd(); }
    int GetDlgCtrlID() const { return m_id; }

    // index 0..count; the result is the index or a TABERR_ code. The new tab is not selected.
    int InsertItem(int index, const QString& text, DWORD data = 0);
    int DeleteItem(int index);
    int SetCurSel(int index);
    int SetItemData(int index, DWORD data);
    // index -4..count-1: a tab, or a scroll button by its hit code.
    int SetItemTip(int index, const QString& text);
    int SetItemHighlight(int index, bool notify, bool ctrl);
    int ItemFromPoint(const QPoint& point) const;
    void SetTabFont(const QFont& font, bool redraw);
    BOOL ModifyStyle(DWORD remove, DWORD add);
    DWORD GetStyle() const { return m_style; }
    // No move drag starts without a move cursor, no copy drag without a copy cursor.
    void SetDragCursors(const std::optional<QCursor>& move, const std::optional<QCursor>& copy);
    void SetThemeFactory(ThemeFactory factory);

    // Moving, copying and label editing.
    int RelocateItem(int from, int to, bool notify);
    int DuplicateItem(int from, int to, bool notify);
    // Opens the editor over the selected tab's label and returns; editing ends with Return, Escape, a click
    // elsewhere, the editor losing the focus or the program quitting.
    int BeginLabelEdit(int index, bool fromMouse);

    int GetItemCount() const { return static_cast<int>(m_arrItems.size()); }
    int GetCurSel() const { return m_nSelected; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    QString GetItemText(int index) const;
    DWORD GetItemData(int index) const;
    QString GetItemTip(int index) const;
    bool IsItemHighlighted(int index) const;
    int GetItemShape(int index) const;
    QRect GetItemRect(int index) const;
    QRect GetItemTextRect(int index) const;
    // Scroll button state by hit code: 0 hidden, 1 normal, 2 hot, 3 pressed.
    int GetButtonState(int hit) const;
    // The rectangle that hit-tests a scroll button, empty in a mode that does not show it.
    QRect GetButtonRect(int hit) const;
    int GetPressedItem() const { return m_nPressed; }
    int GetDropTarget() const { return m_nDropTarget; }
    bool IsDragCursorShown() const { return m_shownCursor != kNoDragCursor; }
    QLineEdit* GetLabelEditor() const { return m_wndLabelEdit; }
    bool HasThemedFaces() const { return !m_themeLeft.image.isNull(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum DragCursor { kNoDragCursor, kMoveCursor, kCopyCursor };
    enum ArrangeMode {
        kArrangePrevious = 0,
        kArrangeNext = 1,
        kArrangeShowItem = 2,
        kArrangeAfterChange = 3,
        kArrangeFirst = 4,
        kArrangeLast = 5,
        kArrangeEditing = 6,
    };

    bool IsFourButtons() const { return (m_style & TABSTYLE_FOUR_BUTTONS) != 0; }
    bool IsIndex(int index) const { return index >= 0 && index < GetItemCount(); }
    int ButtonWidth() const { return height() - 3; }
    int ButtonArea() const;
    int& ButtonState(int hit) { return m_nButtonState[static_cast<std::size_t>(-hit - 1)]; }
    int ButtonState(int hit) const { return m_nButtonState[static_cast<std::size_t>(-hit - 1)]; }
    bool AnyButtonState() const;
    void SetAllButtonStates(int state);
    QRect ButtonToolRect(int hit) const;
    QRect ButtonFaceRect(int hit) const;

    int ChangeSelection(int index, bool notify, bool ctrl);
    void ArrangeTabs(int mode, int index);
    void ArrangeAfterChange();
    int MeasureTabs();
    void ApplyScroll(int x);
    void Replace();
    LRESULT NotifyOwner(UINT code, int item, const QPoint& point);
    // Keeps a pressed tab and the drop target on their tabs when tabs come or go.
    void FollowInsert(int index);
    void FollowDelete(int index);

    void ReadTheme();
    void PaintButtons(QPainter& p);
    void PaintDropMarker(QPainter& p);

    int HandleButtonDown(int hit, Qt::KeyboardModifiers modifiers, const QPoint& point);
    void StepButton(int hit);
    void UpdateButtonHover(const QPoint& point, Qt::MouseButtons buttons);
    void TrackDrop(const QPoint& point);
    void OnTimer(UINT_PTR id);
    void OnDragTimer();
    void EndDrag();
    bool CtrlHeld() const;

    void FitLabelEditor(int x, int index);
    QRect LabelEditorRect(int index, const QString& measured) const;
    void OnLabelEdited(const QString& text);
    bool CommitLabelEdit();
    void CancelLabelEdit();
    void CloseLabelEditor();
    bool FilterWhileEditing(QObject* watched, QEvent* event);

    CControlTimers m_timers;
    HWND m_owner = 0;
    int m_id = 0;
    DWORD m_style = 0;
    std::optional<QCursor> m_hCursorMove;
    std::optional<QCursor> m_hCursorCopy;
    DragCursor m_shownCursor = kNoDragCursor;
    QFont m_fontNormal;
    QFont m_fontBold;
    int m_nSelected = -1;
    int m_nFirstVisible = 0;
    int m_nDropTarget = 0;
    // First, previous, next, last: 0 not shown, 1 normal, 2 hot, 3 pressed.
    std::array<int, 4> m_nButtonState{};
    int m_nPressed = TABHIT_NOWHERE;
    DWORD m_dwLastStep = 0;
    std::array<QColor, 4> m_clrGlyph;
    ThemedFace m_themeLeft;
    ThemedFace m_themeRight;
    ThemeFactory m_themeFactory;
    bool m_tooltipsCreated = false;
    std::array<QString, 4> m_buttonTips;
    QPointer<QLineEdit> m_wndLabelEdit;
    QString m_oldLabel;
    std::vector<CCustomTabEntry> m_arrItems;
};
