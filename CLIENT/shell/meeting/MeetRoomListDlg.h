#pragma once

#include "MeetRoomRecord.h"

#include <QDialog>

class CMainDlg;
class QListWidget;
class QPushButton;
struct MeetingListRecord;

// The rooms the server offers ("%s列表"): the user picks one and enters it. Entering opens the
// conference-server connection, asks for access and, once granted, joins and lets the main window open
// the room's window. At most one exists; the main window makes it on demand. It deletes itself on closing.
class CMeetRoomListDlg : public QDialog {
public:
    explicit CMeetRoomListDlg(CMainDlg& mainWindow);
    ~CMeetRoomListDlg() override;

    // Empties the list and the main window's rooms and asks the server for all rooms.
    void Refresh();
    void OnRoomList(const MeetingListRecord& record);
    // The acknowledgement of a conference request: "_qy" the list is complete, "_ac" access granted,
    // "_jn" the join was accepted.
    void OnEnterResult(const char* tid);
    void OnPasswordResult(const char* tid, int code);
    // The selected room (button "进入", a double click).
    void EnterSelectedRoom();

    QListWidget* RoomList() const { return m_list; }
    QPushButton* EnterButton() const { return m_enter; }
    bool ListComplete() const { return m_listComplete; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const MeetRoomRecord* FindRoom(std::uint32_t roomId) const;
    void OpenRoom(std::uint32_t roomId);

    CMainDlg& m_main;
    QListWidget* m_list = nullptr;
    QPushButton* m_enter = nullptr;
    QPushButton* m_refresh = nullptr;
    MeetRoomRecord m_pendingRoom;
    bool m_listComplete = false;
};
