#pragma once

#include <QListWidget>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class ClusterChatDlg;

// The member list of a group chat window: rows ordered by role and presence (an online owner first, then
// the online members, the away ones, an offline owner and the other offline members), a header with the
// count of members online, and the menus a member's row and the header arrow open.
class CClusterMemberPanel : public QWidget {
    Q_OBJECT

public:
    enum Command : int {
        kCmdChat = 1374,
        kCmdAddFriend = 1375,
        kCmdView = 1376,
        kCmdRemove = 1377,
        kCmdRefresh = 1378,
        kCmdInfo = 1248,
        kCmdHistory = 1224,
        kCmdInvite = 1245,
        kCmdSendFile = 1695,
    };
    // A menu entry: its command (0 for a separator) and text (UTF-8).
    using MenuEntry = std::pair<int, const char*>;

    explicit CClusterMemberPanel(ClusterChatDlg& window);

    // Inserts the row where its role and presence codes place it; the row index.
    int AddMember(const QString& text, int roleIcon, int presenceIcon, std::uint32_t uid);
    // kind 1 an online row, 2 an away row, anything else an offline one.
    void RemoveMember(std::uint32_t uid, int kind);
    void Clear();
    void UpdateCounts();
    QString HeaderText() const;
    QListWidget* List() const { return m_list; }
    std::uint32_t UidAt(int row) const;

    // The entries of the menu of a row, and of the header arrow.
    std::vector<MenuEntry> MemberMenu(std::uint32_t uid) const;
    static std::vector<MenuEntry> ArrowMenu();
    void OnCommand(int id, std::uint32_t uid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu(const std::vector<MenuEntry>& entries, std::uint32_t uid);
    QRect ArrowRect() const;

    ClusterChatDlg& m_window;
    QListWidget* m_list;
    int m_online = 0;
    int m_onlineOrAway = 0;
    int m_total = 0;
    int m_membersOnline = 0;
};
