#pragma once

#include "DiscussLinks.h"
#include "FriendNoticeHooks.h"
#include "MeetingLinks.h"

#include <memory>

class CChatWindowController;
class CCommandLinkController;
class CMainDlg;
class CMediaController;
class CPeerEventController;
class IChatHost;
class IHeadPanelHost;
class IMeetingHost;
class IPeerServices;

// The main window's own peer services, reporting to it.
std::unique_ptr<IPeerServices> MakePeerServices(CMainDlg& mainWindow);
// The main window as its header panel sees it.
std::unique_ptr<IHeadPanelHost> MakeHeadPanelHost(CMainDlg& mainWindow);
// The main window as its conference windows see it.
std::unique_ptr<IMeetingHost> MakeMeetingHost(CMainDlg& mainWindow);
// The conference rooms' links into the main window's controllers, read when used: the rooms are made
// before some of them.
MeetingLinks MakeMeetingLinks(CMainDlg& mainWindow);
// The main window as the chat windows see it.
std::unique_ptr<IChatHost> MakeChatHost(CMainDlg& mainWindow);
// The chat window controller wired to the main window's lists, neighbours and controllers; the notices and the
// waiting queue are made before it.
std::unique_ptr<CChatWindowController> MakeChatWindowController(CMainDlg& dlg);
// The links folder's controllers wired to the main window's lists, controllers and state. The peer events
// need the chat window controller made first.
std::unique_ptr<CMediaController> MakeMediaController(CMainDlg& dlg);
std::unique_ptr<CPeerEventController> MakePeerEventController(CMainDlg& dlg);
std::unique_ptr<CCommandLinkController> MakeCommandLinkController(CMainDlg& dlg);
// The discussions' links into the main window's controllers, read when used: the discussions are made
// before some of them.
DiscussLinks MakeDiscussLinks(CMainDlg& main);
// The friend notices' hooks over the main window's lists, friends and detail windows; they find nobody and
// send nothing once the window has gone.
FriendNoticeHooks MakeFriendNoticeHooks(CMainDlg& dlg);
