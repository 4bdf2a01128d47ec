#pragma once

#include "AccelKeyText.h"
#include "OwnerDrawMenu.h"

#include <QFont>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

// The record of one entry of a CMenuXP: the window fills it, the menu owns it from AppendItem on.
struct CMenuXPItem {
    static constexpr std::uint32_t kMagic = 0x0505A0A0;

    virtual ~CMenuXPItem() = default;

    std::uint32_t m_dwMagic = kMagic;
    UINT m_nID = 0;              // command id; 0 for a separator
    std::uint8_t m_bSeparator = 0;
    std::uint8_t m_bSideBar = 0; // the vertical title bar at the left edge of the menu
    std::uint8_t m_bIconOnly = 0;
    QString m_strText;           // a tab separates the right-aligned accelerator text
    QPixmap m_hIcon;
    int m_nSize = 16;            // size unit of the icon column and margins
};

// The popup menu that windows fill entry by entry in code, with icons, check marks, a bold default
// entry, engraved greyed entries and accelerator texts at the right edge.
class CMenuXP : public COwnerDrawMenu {
    Q_OBJECT

public:
    enum MenuStyle {
        kStyleButtons = 0,  // icons and check marks in raised or sunken boxes
        kStyleFlat = 1,     // no boxes
        kStyleIconArea = 2, // an icon column and a framed selection
    };

    explicit CMenuXP(QWidget* parent = nullptr);
    ~CMenuXP() override;

    // Appends an entry (MF_GRAYED and MF_CHECKED are honoured); a non-empty accelerator text joins the
    // entry's text after a tab. A side-bar record becomes the menu's title bar.
    bool AppendItem(UINT flags, std::unique_ptr<CMenuXPItem> item, const ACCEL* accel = nullptr);
    // The usual case: an entry with a command id, a text and an optional icon.
    bool AppendItem(UINT id, const QString& text, const QPixmap& icon = QPixmap());
    bool AppendSeparator();
    // Appends an entry that opens popup; this menu owns popup from then on.
    bool AppendPopup(UINT flags, CMenuXP* popup, std::unique_ptr<CMenuXPItem> item);

    // The record of an entry; nullptr for an entry that is not owner-drawn by this menu.
    const CMenuXPItem* ItemOf(const QAction* action) const;
    const CMenuXPItem* SideBar() const { return m_sideBar.get(); }

    // The size an entry asks for before the system adds its check-mark width.
    QSize MeasureItem(const CMenuXPItem& item) const;
    void DrawItem(QPainter& p, const QStyleOptionMenuItem& option, const CMenuXPItem& item) const;

    virtual void DrawBackground(QPainter& p, QRect rect, bool selected, bool disabled) const;
    virtual void DrawButton(QPainter& p, QRect rect, bool selected, bool disabled, bool checked) const;
    virtual void DrawIcon(QPainter& p, QRect rect, const QPixmap& icon, bool selected, bool disabled) const;
    virtual void DrawSideBar(QPainter& p, QRect rect, const QPixmap& icon, QString text) const;
    virtual void DrawItemText(QPainter& p, QRect rect, QString text, bool selected, bool disabled, bool bold) const;
    virtual void DrawCheckMark(QPainter& p, QRect rect, bool selected) const;
    virtual void DrawMenuText(QPainter& p, QRect rect, QString text, COLORREF colour) const;
    virtual void DrawIconArea(QPainter& p, QRect rect, bool selected, bool disabled, bool checked) const;

    COLORREF MenuBackground() const override { return m_clrBackground; }
    void DrawEmptyArea(QPainter& p, const QRect& rect) const override;

    QFont m_fontMenu;
    COLORREF m_clrBackground;
    COLORREF m_clrSelectedBar;  // most windows set RGB(102,153,255) right after construction
    COLORREF m_clrText;
    COLORREF m_clrSelectedText; // also the light half of engraved text
    COLORREF m_clrDisabledText;
    COLORREF m_clrSideBarStart;
    COLORREF m_clrSideBarEnd;
    COLORREF m_clrIconArea;
    int m_nStyle = kStyleButtons;

protected:
    bool MeasureEntry(const QAction* action, QSize& size) const override;
    bool PaintEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const override;

private:
    QAction* AddEntry(UINT flags, std::unique_ptr<CMenuXPItem> item);

    std::map<const QAction*, std::unique_ptr<CMenuXPItem>> m_items;
    std::unique_ptr<CMenuXPItem> m_sideBar;
};
