#pragma once

#include <memory>

class CChatWindowController;
class CMainDlg;

// The chat window controller wired to the main window's lists, neighbours and controllers; the notices and the
// waiting queue are made before it.
std::unique_ptr<CChatWindowController> MakeChatWindowController(CMainDlg& dlg);
