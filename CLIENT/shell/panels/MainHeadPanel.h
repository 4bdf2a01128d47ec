#pragma once

#include "HeadPanelHost.h"
#include "InterfaceColors.h"
#include "OwnStatusLine.h"
#include "PortraitWnd.h"
#include "SkinBitmap.h"

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class CHoverLabel;

// The strip at the top of the main window with the signed-in user: the portrait, one line with the sign name,
// the presence and the signature fitted to the width, and the links to the web search and the own card.
// Pressing the line and letting go over it opens the status menu; letting go over the card area (or the
// "我的名片" link) opens the own card.
class CMainHeadPanel : public QWidget, public IOwnStatusLine {
    Q_OBJECT

public:
    static constexpr int kSearchLinkId = 1445;
    static constexpr int kCardLinkId = 1446;
    static constexpr int kForumLinkId = 1447;
    static constexpr int kSpaceLinkId = 1448;
    static constexpr int kCardAreaId = 1172;
    static constexpr int kPortraitId = 11317;
    static constexpr int kPortraitSize = 50;
    static constexpr int kBackgroundPicture = 731;

    explicit CMainHeadPanel(QWidget* parent = nullptr);
    ~CMainHeadPanel() override;

    // Called before Create; without a host the panel shows its texts and portrait and opens nothing.
    void SetHost(std::unique_ptr<IHeadPanelHost> host) { m_host = std::move(host); }
    // Makes the panel a visible child of parent and sets it up.
    bool Create(QWidget* parent);

    void SetNameText(std::string_view text) override;
    void SetStateText(std::string_view text) override;
    void SetSignText() override;
    // The server's login page text (GBK), shown as the panel's tip.
    void SetInfoText(std::string_view text);

    QString NameText() const;
    QString StateText() const;
    QString SignText() const;
    // The line as the panel draws it at its current width.
    QString LineText() const;
    QRect TextRect() const;
    QRect CardAreaRect() const { return m_cardArea; }
    QPoint PortraitPos() const { return {m_portraitX, m_portraitY}; }
    CPortraitWnd& PortraitWindow() { return m_portraitWnd; }
    CHoverLabel* SearchLink() const { return m_searchLink; }
    CHoverLabel* CardLink() const { return m_cardLink; }
    bool IsHover() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void CreateControls();
    void ReadPortraitOffsets();
    void FitLink(CHoverLabel& link);
    void StyleLink(CHoverLabel& link);
    void InvalidateText(int extraTop = 0);
    void ShowOwnCard();
    std::string FittedLine() const;

    std::string m_name;
    std::string m_state;
    std::string m_sign;
    std::unique_ptr<IHeadPanelHost> m_host;
    CPortraitWnd m_portraitWnd;
    int m_portraitX = 0;
    int m_portraitY = 0;
    COLORREF m_bkColor = MakeColorRef(198, 215, 247);
    COLORREF m_textColor;
    COLORREF m_hoverColor;
    QFont m_font;
    CSkinBitmap m_background;
    QPixmap m_searchIcon;
    QPixmap m_cardIcon;
    int m_textOffsetY = 1;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_initialised = false;
    CHoverLabel* m_searchLink = nullptr;
    CHoverLabel* m_cardLink = nullptr;
    CHoverLabel* m_forumLink = nullptr;
    CHoverLabel* m_spaceLink = nullptr;
    QRect m_cardArea;
};
