/*
 * Gathers the main window's controllers in one struct of owning pointers and fixes the order in
 * which they end. CMainDlg's constructor fills the pointers in an order of its own, so the order
 * of the fields decides destruction and not creation. Moving a field therefore changes which
 * controllers are still alive when another one's destructor runs.
 */
#pragma once

#include <memory>

// Forward declarations are enough for unique_ptr fields, and they spare those who include this
// header the controllers' own headers.
class CBriefcaseController;
class CCallController;
class CChatWindowController;
class CCommandLinkController;
class CConnectionKeeper;
class CContactListController;
class CContactsArea;
class CContactViewerController;
class CDetailsController;
class CDialPadController;
class CDiscussController;
class CDisplayNameController;
class CEdgeDock;
class CFriendController;
class CGroupController;
class CGroupFileController;
class CMainGroupPanelHost;
class CMediaController;
class CMeetingController;
class CNoticeController;
class COptionsController;
class CPeerEventController;
class CPortraitController;
class CPresenceController;
class CRemarkBackupController;
class CSearchController;
class CServerConfigController;
class CSmsController;
class CTrayController;
class CTreeMenuController;
class CTutoringController;
class CUserCardController;
class CUserLinkController;
class CWaitingQueue;
class CWebLinkController;
class CWebPageController;

// The feature controllers the main window makes, each owning its slice; they are made in the window's
// constructor and go in the reverse order of these fields when the window goes.
struct MainControllers {
    // Defined out of line like the destructor: if construction fails halfway, the fields already
    // made must be deleted, which needs complete types.
    MainControllers();
    // The fields are sole owners, so there is nothing to copy; with copying declared away there is
    // no implicit move either.
    MainControllers(const MainControllers&) = delete;
    MainControllers& operator=(const MainControllers&) = delete;
    // Must be defined where the controllers' types are complete, since unique_ptr deletes them
    // there.
    ~MainControllers();

    std::unique_ptr<CTrayController> trayControl;
    std::unique_ptr<COptionsController> options;
    std::unique_ptr<CDiscussController> discussions;
    std::unique_ptr<CMeetingController> meetings;
    std::unique_ptr<CMediaController> media;
    std::unique_ptr<CPeerEventController> peerEvents;
    std::unique_ptr<CDetailsController> details;
    std::unique_ptr<CGroupController> groupControl;
    std::unique_ptr<CBriefcaseController> briefcase;
    std::unique_ptr<CSmsController> sms;
    std::unique_ptr<CDialPadController> dialPad;
    std::unique_ptr<CCallController> calls;
    std::unique_ptr<CNoticeController> notices;
    std::unique_ptr<CGroupFileController> groupFiles;
    std::unique_ptr<CWebLinkController> webLinks;
    std::unique_ptr<CSearchController> search;
    std::unique_ptr<CWebPageController> webPages;
    std::unique_ptr<CChatWindowController> chats;
    std::unique_ptr<CUserLinkController> userLinks;
    std::unique_ptr<CTutoringController> tutoring;
    std::unique_ptr<CServerConfigController> serverConfig;
    std::unique_ptr<CUserCardController> userCards;
    std::unique_ptr<CPortraitController> portraits;
    std::unique_ptr<CContactViewerController> contactViewer;
    std::unique_ptr<CCommandLinkController> commandLinks;
    std::unique_ptr<CEdgeDock> edgeDock;
    // Stands before friends and treeMenus, which are built with a reference to the queue, so both
    // go while it still exists.
    std::unique_ptr<CWaitingQueue> waiting;
    std::unique_ptr<CRemarkBackupController> remarkBackups;
    std::unique_ptr<CDisplayNameController> displayNames;
    std::unique_ptr<CPresenceController> presence;
    std::unique_ptr<CFriendController> friends;
    std::unique_ptr<CTreeMenuController> treeMenus;
    std::unique_ptr<CContactListController> contactLists;
    std::unique_ptr<CConnectionKeeper> connection;
    std::unique_ptr<CMainGroupPanelHost> groupPanelHost;
    // The last field goes first, ahead of the groupPanelHost it holds a reference to.
    std::unique_ptr<CContactsArea> contactsArea;
};
