#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>

class CBroadcastInfoDlg;
class CSearchController;
class CUserLists;
class CWebFindDlg;
class QWidget;

// Web page windows of the main window. The find command opens the wizard or, as the configuration says, the
// one find page window; the one broadcast page window is reloaded for the next broadcast; the present page
// runs modally over its parent (1 when it ran).
class CWebPageController {
public:
    CWebPageController(const CUserLists& lists, CSearchController& search);

    void OnFindUser();
    void OpenWebFind();
    void CloseWebFind();
    CWebFindDlg* WebFindWindow() const;
    CBroadcastInfoDlg* OpenBroadcastInfo(const QString& address);
    void DestroyBroadcastInfoWindow();
    CBroadcastInfoDlg* BroadcastInfoWindow() const;
    int OpenPresentDialog(QWidget* parent, std::uint32_t uid);
    // The room the layout keeps for a side web page, which this system never shows.
    static void SetupSideWebPage();

private:
    const CUserLists& m_lists;
    CSearchController& m_search;
    QPointer<CWebFindDlg> m_webFind;
    QPointer<CBroadcastInfoDlg> m_broadcastInfo;
};
