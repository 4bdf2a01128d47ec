#pragma once

#include "ContactTreeModel.h"
#include "InterfaceColors.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTreeView>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class QLabel;
struct UserRecord;

// What the contact tree asks of the main window when the user drags a user or renames a group.
class IContactTreeOwner {
public:
    virtual ~IContactTreeOwner() = default;

    virtual void CollapseAllGroups() = 0;
    // toBlack 1: the user goes to the blacklist (sourceKind 0 contact, 2 stranger); toBlack 0: the user
    // joins the contacts (sourceKind 1 blacklist, 2 stranger).
    virtual void ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid) = 0;
    // Asks the server to move the contact into the group ("" = no group).
    virtual int MoveContactToGroup(const char* groupName, std::uint32_t uid) = 0;
    virtual int IsGroupNameTaken(const char* name, std::uint32_t groupId) = 0;
    // Asks the server to rename the group and keeps the new name and the group id for its answer;
    // 1 when the request was written.
    virtual int RequestGroupRename(const char* oldName, const char* newName, std::uint32_t groupId) = 0;
    virtual bool IsGroupRequestPending() const = 0;
    // The in-place rename started by the rename command is over.
    virtual void EndGroupRenaming() = 0;
    virtual UserRecord* FindContactRecord(std::uint32_t uid) = 0;
    virtual UserRecord* FindGroupRecord(std::uint32_t groupId) = 0;
};

// The text colour an item was given; kDefaultColor stands for the window-text colour.
struct ContactItemStyle {
    static constexpr COLORREF kDefaultColor = 0xFFFFFFFF;
    COLORREF crText = kDefaultColor;
};

// The contact tree of the main window: the roots, the contact groups and the users, with its own
// drag of users between groups and lists, the in-place rename of contact groups and its own look for
// the selected item and for items with a text colour. Items are addressed by HTREEITEM handles, as
// the records keep them.
class CContactTreeCtrl : public QTreeView {
    Q_OBJECT

public:
    // A press must be this old before a drag may start.
    static constexpr std::uint32_t kDragDelayMs = 60;
    // Longest group name the in-place edit accepts, in GBK bytes.
    static constexpr int kLabelLimit = 32;
    static constexpr int kIconSize = 16;

    explicit CContactTreeCtrl(QWidget* parent = nullptr);
    ~CContactTreeCtrl() override;

    void SetOwner(IContactTreeOwner* owner) { m_pOwner = owner; }
    CContactTreeModel& Model() { return m_model; }
    // The images items name by index; an index without a picture shows none.
    void SetImageList(std::vector<QPixmap> images);
    QPixmap Image(int index) const;
    // Raises every row by extra pixels over the font's height.
    void SetItemHeightExtra(int extra);

    HTREEITEM InsertItemLast(const QString& text, int image, int selectedImage, HTREEITEM parent);
    // Inserts right after the sibling after; a null after inserts as the first child.
    HTREEITEM InsertItemAfter(const QString& text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after);
    void DeleteItem(HTREEITEM item);
    void DeleteAllItems();
    // Moves the item among its siblings to right after the sibling after (null: first).
    void MoveItemAfter(HTREEITEM item, HTREEITEM after);

    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    bool ItemHasChildren(HTREEITEM item) const;
    std::vector<HTREEITEM> Children(HTREEITEM item) const;
    // Whether ancestor lies above item (or is item).
    bool IsAncestor(HTREEITEM ancestor, HTREEITEM item) const;

    std::uint32_t GetItemData(HTREEITEM item) const;
    void SetItemData(HTREEITEM item, std::uint32_t data);
    QString GetItemText(HTREEITEM item) const;
    void SetItemText(HTREEITEM item, const QString& text);
    void SetItemImage(HTREEITEM item, int image, int selectedImage);
    void SetItemBold(HTREEITEM item, bool bold);
    bool IsTreeItemBold(HTREEITEM item) const;
    // Stores the item's text colour; the next paint shows it.
    void SetItemColor(HTREEITEM item, COLORREF colour);
    const ContactItemStyle* StyleOf(HTREEITEM item) const;

    void Expand(HTREEITEM item, bool expand);
    bool IsItemExpanded(HTREEITEM item) const;
    void SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    HTREEITEM HitTest(const QPoint& viewportPoint) const;
    // The item's row, or only the box of its text, in viewport coordinates; empty when not shown.
    QRect GetItemRect(HTREEITEM item, bool textOnly) const;

    // The label-editing style: items can be edited in place only while it is on.
    void SetLabelEditing(bool on) { m_model.SetLabelEditing(on); }
    bool LabelEditing() const { return m_model.LabelEditing(); }
    // Starts the in-place edit of the item (needs the label-editing style); the edit ends by
    // OnEndLabelEdit.
    bool EditLabel(HTREEITEM item);
    bool IsEditingLabel() const { return m_hEditItem != nullptr; }
    // Ends a running edit, keeping (or dropping) the typed text.
    void EndEditLabelNow(bool cancel);

    HTREEITEM GetDropHilightItem() const { return m_hDropHilite; }
    void SelectDropTarget(HTREEITEM item);
    bool IsDragging() const { return m_bDragging; }
    HTREEITEM DraggedItem() const { return m_hDragItem; }
    HTREEITEM DropTarget() const { return m_hDropTarget; }
    // Whether the item is drawn in the selection look: selected or drop target while the tree has the focus.
    bool IsDrawnSelected(HTREEITEM item) const;

    // The in-place edit's text at its start (the group's name for a group) and its end.
    QString OnBeginLabelEdit(HTREEITEM item);
    void OnEndLabelEdit(HTREEITEM item, const std::optional<QString>& text);

    const COLORREF m_clrSelectFill;
    const COLORREF m_clrSelectFrame;
    const QFont m_fontSelect;
    const COLORREF m_clrSelectText = 0;

Q_SIGNALS:
    // A left click that started no drag, at a viewport point; the release that ends a double click is none.
    void ClickedAt(const QPoint& viewportPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // The levels left of an item keep the tree's background: the selection look belongs behind the name.
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void OnBeginDrag(HTREEITEM item);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    void EndDrag();
    void DropItem(std::uint32_t uid, HTREEITEM target);
    void RestoreGroupLabel(HTREEITEM item, const UserRecord* group);
    void ForgetStyles(const QModelIndex& parent, int first, int last);
    void UpdateItem(HTREEITEM item);

    CContactTreeModel m_model;
    IContactTreeOwner* m_pOwner = nullptr;
    std::vector<QPixmap> m_images;
    std::unordered_map<HTREEITEM, ContactItemStyle> m_mapItemStyle;

    std::uint32_t m_dwPressTick = 0;
    QPoint m_ptPress;
    bool m_bPressed = false;
    bool m_bDragTried = false;
    bool m_bDoubleClickPress = false;
    // The pressed row and whether it was open then: a click on its arrow, which the view handles, is no
    // click on the row besides.
    QPersistentModelIndex m_pressIndex;
    bool m_bPressExpanded = false;
    bool m_bDragging = false;
    QPoint m_ptLastMouse;
    QPointer<QLabel> m_pDragImage;
    HTREEITEM m_hDragItem = nullptr;
    HTREEITEM m_hDropTarget = nullptr;
    HTREEITEM m_hDropHilite = nullptr;
    HTREEITEM m_hEditItem = nullptr;
    int m_nItemHeightExtra = 0;
};
