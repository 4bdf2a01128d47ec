#pragma once

#include "MeetRoomRecord.h"
#include "WindowTable.h"

#include <QDialog>
#include <QTextCharFormat>

#include <functional>
#include <string>

class CMeetingController;
class ChatViewFrame;
class QListWidget;
class QListWidgetItem;
class QPushButton;
struct MeetingListRecord;

// The rooms the server offers ("%s列表"): the user picks one and enters it. Entering opens the
// conference-server connection, asks for access (a password or an application to the host where the room
// wants one) and, once granted, joins and lets the main window open the room's window. At most one
// exists; the main window makes it on demand. It deletes itself on closing.
class CMeetRoomListDlg : public QDialog, public IWindowReceiver {
public:
    static constexpr UINT_PTR TIMER_ENTER_BY_REQUEST = 4;
    static constexpr UINT ENTER_BY_REQUEST_MS = 500;
    static constexpr unsigned ID_ENTER = 1252;
    static constexpr unsigned ID_REFRESH = 1206;

    // loginDone tells whether the login has ended, so that a room can be entered.
    CMeetRoomListDlg(CMeetingController& meetings, std::function<bool()> loginDone);
    ~CMeetRoomListDlg() override;

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    // Empties the list and the main window's rooms and asks the server for all rooms.
    void Refresh();
    void OnRoomList(const MeetingListRecord& record);
    // The acknowledgement of a conference request: "_qy" the list is complete, "_ac" access granted,
    // "_jn" the join was accepted.
    void OnEnterResult(const char* tid);
    void OnPasswordResult(const char* tid, int code);
    // The selected room (button "进入", a double click, the list's menu).
    void EnterSelectedRoom();
    // An outside request names a room: it is entered once listed, or told missing once the list is whole.
    void EnterRoomByRequest(std::uint32_t roomId, const char* mcuAddress, int mcuPort);

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    QListWidget* RoomList() const { return m_list; }
    QPushButton* EnterButton() const { return m_enter; }
    QPushButton* RefreshButton() const { return m_refresh; }
    ChatViewFrame* DetailsView() const { return m_detailsView; }
    const std::string& DetailsText() const { return m_detailsText; }
    bool ListComplete() const { return m_listComplete; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const MeetRoomRecord* FindRoom(std::uint32_t roomId) const;
    void OpenRoom(std::uint32_t roomId);
    void ShowDetails(const MeetRoomRecord& room);
    void OnRoomClicked(const QListWidgetItem* item);
    void ShowListMenu(const QPoint& at);
    // Steps of entering once the room is known: the connection dialog, then the access request.
    void ConnectAndAskAccess(const MeetRoomRecord& room);
    void AskPassword(std::uint32_t roomId);
    bool RoomWindowOpen();

    CMeetingController& m_meetings;
    std::function<bool()> m_loginDone;
    QListWidget* m_list = nullptr;
    QPushButton* m_enter = nullptr;
    QPushButton* m_refresh = nullptr;
    ChatViewFrame* m_detailsView = nullptr;
    std::string m_detailsText;
    QTextCharFormat m_labelFormat;
    QTextCharFormat m_valueFormat;
    std::uint32_t m_shownRoomId = static_cast<std::uint32_t>(-1);
    MeetRoomRecord m_pendingRoom;
    bool m_passwordAsked = false;
    bool m_listComplete = false;
    CWindowRegistration m_registration{*this, *this};
};
