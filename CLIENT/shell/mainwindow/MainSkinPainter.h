#pragma once

#include "SkinBitmap.h"

#include <QRect>
#include <QString>

#include <vector>

class QPainter;

// What the backdrop painter reads of and asks from the window it paints.
class IMainSkinOwner {
public:
    virtual ~IMainSkinOwner() = default;
    virtual QRect SkinClientRect() const = 0;
    // Top of the panel area in client coordinates.
    virtual int SkinPanelTop() const = 0;
    // A tooltip for a spot of the client area.
    virtual void AddSpotTip(const QString& text, const QRect& rect) = 0;
};

// Paints the main window's client area (background, white panel with its frame, the current strip
// entry, the bottom bar in three slices) off screen and copies it in one step, and keeps the column of
// entries at the left edge of the panel area with their hit tests.
class CMainSkinPainter {
public:
    static constexpr int kPanelLeft = 35;
    static constexpr int kEntryHeight = 40;
    static constexpr int kBottomBarHeight = 60;

    CMainSkinPainter();
    virtual ~CMainSkinPainter() = default;
    CMainSkinPainter(const CMainSkinPainter&) = delete;
    CMainSkinPainter& operator=(const CMainSkinPainter&) = delete;

    // Keeps the owner; a capacity of 1 or more makes that many empty entry slots (replacing old ones).
    void Init(IMainSkinOwner* owner, int capacity);
    // Fills the next slot with the picture file (relative to the program folder) and adds its tooltip;
    // nothing once the slots are full.
    void AddEntry(const QString& picturePath, const QString& tip);
    // Index of the first entry under the client point, or -1.
    int HitTest(int x, int y) const;
    // Index of the first entry under the point that is not the current one, which it then becomes; -1.
    int HitTestOther(int x, int y);
    void Paint(QPainter& target);
    void FreeEntries();

    int EntryCount() const { return m_count; }
    int Capacity() const { return m_capacity; }
    int CurrentEntry() const { return m_current; }
    QRect EntryRect(int index) const;
    bool BottomBarLoaded() const { return m_bottomBar.IsLoaded(); }

private:
    IMainSkinOwner* m_owner = nullptr;
    int m_count = 0;
    std::vector<CSkinBitmap> m_entryBitmaps;
    std::vector<QRect> m_entryRects;
    CSkinBitmap m_bottomBar;
    int m_capacity = 0;
    int m_current = 0;
    int m_panelX = kPanelLeft;
    int m_entryX = 1;
};

// Where the pictures of the main window live under the program folder.
inline constexpr char kBottomBarPicture[] = "skins/main/bottom_bar.bmp";
inline constexpr char kFriendsEntryPicture[] = "skins/main/entry_friends.bmp";
