#pragma once

#include "AddWebDlg.h"
#include "ChatViewFrame.h"

#include <QPointer>
#include <QWidget>

#include <string_view>

class CChatRichEd;
class ClusterChatDlg;
class IClusterService;
class COwnerDrawListBox;

// The small panels of a group chat window that only pass clicks on: the top toolbar with the group
// commands and the group web page, and the bulletin board.

class CClusterToolBar : public QWidget {
    Q_OBJECT

public:
    enum ButtonId : int { kSendFile = 5023, kHistory = 5024, kInvite = 5025, kFind = 5026, kInfo = 5027 };

    static constexpr UINT kWebPaneDelayMs = 100;

    explicit CClusterToolBar(ClusterChatDlg& window);
    ~CClusterToolBar() override;
    QWidget* ButtonOf(int id) const;
    void OnInvite();
    // The web page pane when the host switched it on with an address; it loads once, a moment later.
    void CreateWebPane();
    CAddWebDlg* WebPane() const { return m_webPane; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    ClusterChatDlg& m_window;
    QPointer<CAddWebDlg> m_webPane;
    int m_webTimer = 0;
};

class CClusterBulletinPanel : public QWidget {
    Q_OBJECT

public:
    enum Command { kCmdInfo = 1248, kCmdRefreshInfo = 1696 };

    explicit CClusterBulletinPanel(ClusterChatDlg& window);
    // GBK text.
    void SetBulletin(std::string_view text);
    CChatRichEd* View() const;
    // Where the header band's arrow sits; a click there opens the arrow menu.
    QRect ArrowRect() const;
    void OnCommand(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClusterChatDlg& m_window;
    QPointer<ChatViewFrame> m_frame;
};

// The list of the group's recent messages that the chat window docks below itself; a double click quotes
// a message into the input box.
class CClusterHistoryDlg : public QWidget {
    Q_OBJECT

public:
    explicit CClusterHistoryDlg(ClusterChatDlg& window);
    COwnerDrawListBox* GetList() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    COwnerDrawListBox* m_list;
};
