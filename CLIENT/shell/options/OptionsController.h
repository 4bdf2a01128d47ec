#pragma once

class COptionGeneralDlg;
class IMainTray;
class IOptionsHost;
class QWidget;

// The options sheet of the main window: runs it and, on OK, applies and stores the options.
class COptionsController {
public:
    COptionsController(QWidget& window, IOptionsHost& host, IMainTray& tray);

    void Show();
    void ApplyGeneralOptions(const COptionGeneralDlg& page);

private:
    QWidget& m_window;
    IOptionsHost& m_host;
    IMainTray& m_tray;
};
