#pragma once

#include "MenuResource.h"
#include "OwnerDrawMenu.h"

#include <QPixmap>

#include <map>
#include <memory>
#include <vector>

class QMenuBar;

// The record of one owner-drawn entry of a CMenuEx; the root menu owns every record.
struct CMenuExItem {
    static constexpr UINT kSubmenuId = 0xFFFFFFFF;

    QString m_strText;
    UINT m_nID = 0;      // 0 for a separator, kSubmenuId for an entry that opens a submenu
    int m_nImage = -1;   // index into the root's image list, -1 for none
    const std::vector<QPixmap>* m_pImageList = nullptr;
};

// A menu rebuilt from a menu resource: the top level stays plain (it can serve as a menu bar), and
// every popup below it is owner-drawn with an image band, a framed selection and "√" check marks.
class CMenuEx : public COwnerDrawMenu {
    Q_OBJECT

public:
    explicit CMenuEx(QWidget* parent = nullptr);
    ~CMenuEx() override;

    // Builds the menu from resource id; a resource that is not there leaves the menu empty. Always true.
    bool LoadMenu(UINT id);
    // Fills target from the source entries; records and submenus go to this (root) menu.
    void BuildPopup(const MenuTemplate& source, CMenuEx* target);
    // The background of every entry, here and in every submenu.
    void SetBkColor(COLORREF colour);

    // The popup opened by the top-level entry at position; nullptr when that entry opens none.
    CMenuEx* GetSubMenu(int position) const;
    // Puts the top level into a window's menu bar.
    void AttachMenuBar(QMenuBar* bar) const;

    const CMenuExItem* ItemOf(const QAction* action) const;

    // The size an entry asks for before the system adds its check-mark width.
    QSize MeasureItem(const CMenuExItem& item) const;
    void DrawItem(QPainter& p, const QStyleOptionMenuItem& option, const CMenuExItem& item) const;

    COLORREF MenuBackground() const override { return m_clrBackground; }

    int m_nSeparatorHeight = 10;
    COLORREF m_clrBackground;
    COLORREF m_clrSelectedText;
    std::vector<QPixmap> m_imageList;
    COLORREF m_clrText;
    int m_nIconWidth = 16;
    int m_nIconHeight = 15;

protected:
    bool MeasureEntry(const QAction* action, QSize& size) const override;
    bool PaintEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const override;

private:
    CMenuExItem* AddRecord(const QString& text, UINT id);

    std::vector<CMenuEx*> m_arrSubMenus;                // owned through Qt parenting, root only
    std::vector<std::unique_ptr<CMenuExItem>> m_arrItems; // root only
    std::map<const QAction*, const CMenuExItem*> m_entries;
};
