#pragma once

#include "WinTypes.h"

#include <cstdint>

class CBriefcaseDlg;
class CChatDlg;
class CMenuXP;
class QPoint;
class QWidget;
class WebLinkTable;
struct ChatTextNotice;
struct UserRecord;

// What the tray icon, its pop-up and the launchers ask of the main window.
class ITrayHost {
public:
    virtual ~ITrayHost() = default;
    virtual UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT uElapse) = 0;
    virtual BOOL KillTimer(UINT_PTR nIDEvent) = 0;
    virtual bool HasWaitingItems() const = 0;
    virtual void OpenNextWaitingItem() = 0;
    virtual void OpenNextNotice() = 0;
    virtual void PopupCommandMenu(CMenuXP& menu, const QPoint& bottomLeft) = 0;
    virtual void StartScreenCapture() = 0;
    virtual QWidget* OpenCallMsgViewer(const char* record, int view) = 0;
    virtual CBriefcaseDlg* OpenBriefcase() = 0;
    virtual CChatDlg* OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call = false) = 0;
    virtual WebLinkTable& WebLinks() = 0;
    // Whether a user or group of the contact tree is selected.
    virtual bool TreeItemSelected() const = 0;
    virtual void ShutDown() = 0;
};
