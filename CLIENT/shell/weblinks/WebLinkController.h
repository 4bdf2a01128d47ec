#pragma once

#include "WinTypes.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class CAddChannel;
class CMainLeftTabBar;
class CUserLists;
class CWebSearchBar;
class IGroupLibrary;
class INotifyPopup;
class IWaitingItems;
class QWidget;
class WebLinkTable;
struct ChannelEntry;

// The server's web links of the main window: "TAG" answers go into the table and act by their type; the
// requests go out once after the login, as the per-user options say. With web links on, the left tab strip
// with its contacts tab, the page of the channel tabs and the web search bar; the count of unread site
// messages.
class CWebLinkController {
public:
    // What the controller reaches of the main window beyond its lists, waiting items and popup.
    struct Hooks {
        // Whether the main connection is up.
        std::function<bool()> online;
        // The login-settled timer anew, at the period (ms).
        std::function<void(UINT)> restartSettledTimer;
        // The text of the "mainlogin" link for the header panel.
        std::function<void(const std::string&)> showLoginPageText;
    };

    // window holds the tab strip, the channel page and the search bar; the strip tells windowHandle of its tabs.
    CWebLinkController(const CUserLists& users, IGroupLibrary& groups, IWaitingItems& waiting, INotifyPopup& popup,
                       QWidget& window, HWND windowHandle, Hooks hooks);
    ~CWebLinkController();

    int OnTagList(const char* msg);
    int OnTagAck(const char* tid);
    int RequestTag(const char* type, const char* tid);
    void LoadWebLinks();
    // The user's advertisement option ("显示网页广告" of the options): stored, handed to the group library
    // for the group windows that open from now on, and, switched on, the advertisement links asked for.
    void SetWebAdsOn(int on);
    int WebAdsOn() const { return m_webAdsOn; }
    // The login-settled timer anew, at the news period.
    void RestartWebTimer();
    WebLinkTable& WebLinks();
    // The channel tabs; made with the first channel link, or at the login with web links on.
    CMainLeftTabBar* ChannelBar();
    // With web links on: the left tab strip with its contacts tab, the page of the channel tabs and the
    // web search bar, made at the login.
    void CreateWebTabs();
    // The web search bar above the bottom buttons, made at the login when the deployment asks for the extra
    // window or for web links; once only.
    void CreateSearchBar();
    void OnWebTabSelected(int index);
    CWebSearchBar* SearchBar() const;
    CAddChannel* ChannelPage() const;
    const std::string& TodayNewsText() const { return m_todayNews; }
    int TodayNewsKnown() const { return m_todayNewsKnown; }
    const std::string& LoginPageText() const { return m_loginPageText; }

    // Unread site messages: asked once per run after the own details came; a count shows the popup and
    // waits as a notice. 1 when shown.
    void QueryWebMessageCountOnce();
    int OnWebMessageCount(int count);

private:
    void ApplyWebLink(ChannelEntry& record);
    void RequestAdvertisements();
    // The group library's web page: the advertisement option and the group advertisement known so far.
    void HandGroupWebPage();
    void QueryWebMessageCount();

    const CUserLists& m_users;
    IGroupLibrary& m_groups;
    IWaitingItems& m_waiting;
    INotifyPopup& m_popup;
    QWidget& m_window;
    HWND m_windowHandle;
    Hooks m_hooks;
    std::unique_ptr<WebLinkTable> m_links;
    CMainLeftTabBar* m_channelBar = nullptr;
    QPointer<CWebSearchBar> m_searchBar;
    QPointer<CAddChannel> m_channelPage;
    std::string m_todayNews;
    int m_todayNewsKnown = 0;
    std::string m_loginPageText;
    int m_webChannelsOn = 0;
    int m_webAdsOn = 0;
    bool m_webMessagesAsked = false;
};
