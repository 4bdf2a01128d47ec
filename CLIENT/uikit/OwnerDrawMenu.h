#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QMenu>
#include <QStyleOptionMenuItem>

// Menu entry flags, with their usual values.
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;

// A popup menu whose entries it measures and draws itself, through a style that asks the menu for
// every entry. Each entry carries its command id as the action's data; the chosen id comes back
// from TrackPopupMenu and as MenuCommand. Entries added without the menu's own records are left
// to the ordinary style.
class COwnerDrawMenu : public QMenu {
    Q_OBJECT

public:
    // Width of the menu frame on every side.
    static constexpr int kFrameWidth = 3;

    explicit COwnerDrawMenu(QWidget* parent = nullptr);

    // Shows the menu at a screen point until the user chooses or dismisses it: the chosen command id,
    // 0 when nothing was chosen.
    int TrackPopupMenu(const QPoint& globalPos);

    // The entry with command id in this menu or its submenus; nullptr when there is none.
    QAction* FindCommand(UINT id) const;
    // Check, grey or make default the entry with command id; false when there is none.
    bool CheckMenuItem(UINT id, bool checked);
    bool EnableMenuItem(UINT id, bool enabled);
    bool SetMenuDefaultItem(UINT id);

    static UINT CommandOf(const QAction* action);

    // The final size of an entry, as the system sizes an owner-drawn entry from what the menu measured:
    // false when the entry is not one of the menu's own.
    bool EntrySize(const QAction* action, QSize& size) const;
    bool DrawEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const;
    // Paints the parts of the menu that no entry covers.
    virtual void DrawEmptyArea(QPainter& p, const QRect& rect) const;
    virtual COLORREF MenuBackground() const = 0;

    // The entry the style measures or draws now (the one the last style option was made for).
    const QAction* CurrentEntry() const { return m_current; }

signals:
    void MenuCommand(int id);

protected:
    virtual bool MeasureEntry(const QAction* action, QSize& size) const = 0;
    virtual bool PaintEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const = 0;

    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    mutable const QAction* m_current = nullptr;
};
