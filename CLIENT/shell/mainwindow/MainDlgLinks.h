#pragma once

#include <memory>

class CCommandLinkController;
class CMainDlg;
class CMediaController;
class CPeerEventController;

// The links folder's controllers wired to the main window's lists, controllers and state. The peer events
// need the chat window controller made first.
std::unique_ptr<CMediaController> MakeMediaController(CMainDlg& dlg);
std::unique_ptr<CPeerEventController> MakePeerEventController(CMainDlg& dlg);
std::unique_ptr<CCommandLinkController> MakeCommandLinkController(CMainDlg& dlg);
