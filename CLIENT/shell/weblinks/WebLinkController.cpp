/*
 * Sends the requests for the server's web links and acts on the answers. LoadWebLinks reads the
 * options and asks for links by type; OnTagList turns each answer into a record, hands it to the
 * table and lets ApplyWebLink do what its type needs. The table and the channel bar are made on
 * first use, so a link may arrive before or after CreateWebTabs lays out the strip. A click on a
 * tab leads back through the table to the channel's address and into the channel page.
 */
#include "WebLinkController.h"

#include "AddChannel.h"
#include "AppFolder.h"
#include "ChatRequestBuilders.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "MainLeftTabBar.h"
#include "MainWindowEffects.h"
#include "NeighbourServices.h"
#include "RelayedRequests.h"
#include "ServerConnection.h"
#include "SidePageMode.h"
#include "UserLists.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "WaitingItem.h"
#include "WaitingItems.h"
#include "WebLinkBuilders.h"
#include "WebLinkTable.h"
#include "WebSearchBar.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

Q_LOGGING_CATEGORY(lcTags, "vorlan.main.tags")
Q_LOGGING_CATEGORY(lcWebTabs, "vorlan.main.webtabs")
Q_LOGGING_CATEGORY(lcWebMessages, "vorlan.main.webmessages")

namespace {

// The "TAG" types that the main window asks for with the advertisement option, in this order.
constexpr const char* kAdvertisementTypes[] = {"mainad",   "mainlogin", "modinfo",   "viewinfo", "chatad",
                                               "chatcard", "clusterad", "todaynews", "help",     "search"};

constexpr UINT TIMER_WEB_PERIOD = 25000;

// Missing is tolerated for every field but the type; TooLong makes OnTagList refuse the whole
// link.
enum class FieldRead { Missing, Taken, TooLong };

// A field of the message into out; a value longer than out holds is refused, not cut.
template <std::size_t N> FieldRead ReadTagField(const char* msg, const char* key, char (&out)[N])
{
    // Read at the message's full value size first, so that the length test sees more than out
    // could hold.
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (CommandMessageGetField(msg, key, value, sizeof value) != 1)
        return FieldRead::Missing;
    // Equality is refused too, as the terminator needs a place: the 12-byte number field takes at
    // most 11 characters.
    if (std::strlen(value) >= N)
        return FieldRead::TooLong;
    std::memcpy(out, value, std::strlen(value) + 1);
    return FieldRead::Taken;
}

// A per-user option that is off unless the store says exactly "true".
int StoredOptionOn(const char* key)
{
    // "1" or "True" counts as off, and so does an option that cannot be read.
    char text[8] = {};
    return GetTextParam(g_dwLoginUid, key, text, sizeof text) && std::strcmp(text, "true") == 0 ? 1 : 0;
}

// The strip's place in the client area: left, top, right, bottom.
constexpr int kStripLeft = 4;
constexpr int kStripTop = 68;
constexpr int kStripRight = 36;
constexpr int kStripBottom = 418;

} // namespace

// Lists, library, waiting items, popup and window are kept by reference and must outlive the
// controller. The hooks are called without a test for empty ones, so all three have to be set.
CWebLinkController::CWebLinkController(const CUserLists& users, IGroupLibrary& groups, IWaitingItems& waiting,
                                       INotifyPopup& popup, QWidget& window, HWND windowHandle, Hooks hooks)
    : m_users(users), m_groups(groups), m_waiting(waiting), m_popup(popup), m_window(window),
      m_windowHandle(windowHandle), m_hooks(std::move(hooks))
{
}

// Defined here because the header only declares WebLinkTable, and the unique_ptr needs the full
// type to delete it.
CWebLinkController::~CWebLinkController() = default;

WebLinkTable& CWebLinkController::WebLinks()
{
    if (!m_links) {
        m_links = std::make_unique<WebLinkTable>();
        // Runs when a channel's icon is there to be shown; an entry with a negative tabIndex has
        // no tab to paint and is passed over.
        m_links->SetIconHandler([this](ChannelEntry& entry) {
            if (m_channelBar && entry.tabIndex >= 0)
                m_channelBar->SetItemValue(entry.tabIndex, entry.icon.pixmap(32, 32));
        });
    }
    return *m_links;
}

CMainLeftTabBar* CWebLinkController::ChannelBar()
{
    // The window is the bar's parent and deletes it; the plain pointer kept here is not cleared by
    // that.
    if (!m_channelBar) {
        // Without web links the panel mode lays the channel tabs out nowhere: the bar keeps them, unseen.
        m_channelBar = new CMainLeftTabBar(&m_window);
        m_channelBar->setObjectName(QStringLiteral("channelBar"));
        m_channelBar->hide();
    }
    return m_channelBar;
}

// Checks every field before anything is stored, so a refused message (0) leaves table and tabs
// untouched. Absent optional fields keep the record's defaults.
int CWebLinkController::OnTagList(const char* msg)
{
    if (!msg)
        return 0;
    auto record = std::make_unique<WebLinkRecord>();
    if (ReadTagField(msg, "type", record->kind) != FieldRead::Taken || !record->kind[0]) {
        qCWarning(lcTags) << "web link without a usable type refused";
        return 0;
    }
    char number[12] = {};
    const std::pair<const char*, FieldRead> reads[] = {
        {"tagurl", ReadTagField(msg, "tagurl", record->pageUrl)},
        {"number", ReadTagField(msg, "number", number)},
        {"tagname", ReadTagField(msg, "tagname", record->name)},
        {"imgurl", ReadTagField(msg, "imgurl", record->iconUrl)},
        {"username", ReadTagField(msg, "username", record->user)},
        {"password", ReadTagField(msg, "password", record->password)},
    };
    for (const auto& [key, read] : reads) {
        if (read == FieldRead::TooLong) {
            qCWarning(lcTags) << "web link" << record->kind << "with an over-long" << key << "refused";
            return 0;
        }
    }
    // Without a number the record keeps its default; a text that does not start with digits, such
    // as "abc", becomes 0.
    if (number[0])
        record->number = static_cast<std::int32_t>(std::strtol(number, nullptr, 10));
    // Only logged: the record is still added, since types such as "mainlogin" and "todaynews" use
    // the name here and not the address.
    if (record->pageUrl[0] && !IsUsableLinkAddress(record->pageUrl))
        qCInfo(lcTags) << "web link" << record->kind << "carries no web address; it opens nothing";
    // The record enters the table before it is applied, because the address builders called from
    // ApplyWebLink are given the table and not the record.
    ApplyWebLink(WebLinks().AddEntry(std::move(record)));
    return 1;
}

// Types without a branch, such as "help" or "search", just stay in the table until they are looked
// up.
void CWebLinkController::ApplyWebLink(WebLinkRecord& record)
{
    const std::string_view type = record.kind;
    if (type == "channel") {
        // The tab number must be in the record before the download starts, as the icon handler
        // uses it to find the tab. The default icon stands there until then.
        record.tabIndex = ChannelBar()->AddItem(record.name, WebLinks().GetDefaultIcon().pixmap(32, 32), record.name);
        WebLinks().StartChannelIconDownload(record);
    } else if (type == "mainad") {
        char address[200] = {};
        if (BuildMainAdUrl(WebLinks(), address, sizeof address))
            qCInfo(lcTags) << "the main window's advertisement page has no place in this layout";
    } else if (type == "clusterad") {
        HandGroupWebPage();
    } else if (type == "todaynews") {
        m_todayNews = record.name;
        m_todayNewsKnown = 1;
        RestartWebTimer();
    } else if (type == "mainlogin") {
        m_loginPageText = record.name;
        m_hooks.showLoginPageText(m_loginPageText);
    } else if (type == "chatcard") {
        // Chat windows read the mode when they make their side page: those opened from now on show the card.
        SidePageMode = kSidePageChatCard;
    }
}

// Nothing depends on the acknowledgement; the links themselves come in through OnTagList.
int CWebLinkController::OnTagAck(const char*)
{
    return 1;
}

int CWebLinkController::RequestTag(const char* type, const char* tid)
{
    return SendTagRequest(type, tid);
}

void CWebLinkController::RestartWebTimer()
{
    m_hooks.restartSettledTimer(TIMER_WEB_PERIOD);
}

// Needs g_dwLoginUid to be set, because the stored options are read under it.
void CWebLinkController::LoadWebLinks()
{
    // A deployment with web links asks for the channels whatever the user's own option says.
    m_webChannelsOn = g_ClientSettings.bWebLinksOn || StoredOptionOn("enable_web_channel");
    m_webAdsOn = StoredOptionOn("enable_web_ad");
    // The address is still empty here; HandGroupWebPage passes the built one when the "clusterad"
    // link arrives. Without library entries this step is skipped.
    if (const VorgrpEntries* entries = m_groups.Entries())
        entries->SetChatWebPage(static_cast<std::uint32_t>(m_webAdsOn), "");
    if (m_webChannelsOn)
        RequestTag("channel", "TAG_channel");
    if (m_webAdsOn)
        RequestAdvertisements();
}

void CWebLinkController::SetWebAdsOn(int on)
{
    m_webAdsOn = on ? 1 : 0;
    // A failed store is only logged; the new setting still holds for this run.
    if (!SetBoolParam(g_dwLoginUid, "enable_web_ad", m_webAdsOn))
        qCWarning(lcTags) << "the advertisement option of" << g_dwLoginUid << "not stored";
    HandGroupWebPage();
    if (m_webAdsOn)
        RequestAdvertisements();
}

void CWebLinkController::RequestAdvertisements()
{
    // The request id is the type behind "url_": "mainad" is asked for as "url_mainad".
    for (const char* type : kAdvertisementTypes)
        RequestTag(type, (std::string("url_") + type).c_str());
}

void CWebLinkController::HandGroupWebPage()
{
    char address[200] = {};
    // The result is not needed: a refused address leaves the text empty, and the library then gets
    // the option with no page.
    BuildClusterAdUrl(WebLinks(), address, sizeof address);
    if (const VorgrpEntries* entries = m_groups.Entries())
        entries->SetChatWebPage(static_cast<std::uint32_t>(m_webAdsOn), address);
}

void CWebLinkController::CreateWebTabs()
{
    // The channel page doubles as the mark that the tabs exist, so a second call changes nothing.
    if (!g_ClientSettings.bWebLinksOn || m_channelPage)
        return;
    CMainLeftTabBar* bar = ChannelBar();
    // QRect counts both corner points as inside, hence the - 1: 4 to 35 gives a width of 32, 68 to
    // 417 a height of 350.
    bar->Create(&m_window, QRect(QPoint(kStripLeft, kStripTop), QPoint(kStripRight - 1, kStripBottom - 1)));
    bar->SetNotify(m_windowHandle, WM_MAIN_LEFT_TAB_SELECT);
    bar->SetBkColor(InterfaceColors::Get(InterfaceColors::kBackground));
    bar->SetBorderColor(InterfaceColors::Get(InterfaceColors::kFrame));
    bar->EnableBorder(true);
    // The contacts tab comes first, before any channel the server announces.
    if (bar->GetItemCount() == 0)
        bar->AddItem(Utf8ToGbk("标签一").c_str(),
                     QPixmap(QString::fromStdString(GetAppPath("skins/TagIcon/assist_contact.ico"))),
                     Utf8ToGbk("我的联系人").c_str());
    // The connection ends with the bar or the window, not with the controller, which therefore has
    // to exist as long as tabs can be selected.
    QObject::connect(bar, &CMainLeftTabBar::TabSelected, &m_window, [this](int index) { OnWebTabSelected(index); });
    bar->show();

    m_channelPage = new CAddChannel(&m_window);
    m_channelPage->setObjectName(QStringLiteral("channelPage"));
    m_channelPage->hide();
    CreateSearchBar();
}

void CWebLinkController::CreateSearchBar()
{
    if (m_searchBar)
        return;
    m_searchBar = new CWebSearchBar(g_dwLoginUid, &m_window);
    m_searchBar->show();
}

CWebSearchBar* CWebLinkController::SearchBar() const
{
    return m_searchBar.data();
}

CAddChannel* CWebLinkController::ChannelPage() const
{
    return m_channelPage.data();
}

void CWebLinkController::OnWebTabSelected(int index)
{
    // The strip is connected before the page is made; a selection in between is ignored.
    if (!m_channelPage)
        return;
    // Index 0 is taken as the contacts tab, which needs no web page over the window.
    if (index == 0) {
        m_channelPage->hide();
        return;
    }
    // The tab only yields the channel's number; the address comes from BuildChannelUrl, so its
    // fallback texts apply here too. When there is none, the page stays as it was.
    const WebLinkRecord* channel = WebLinks().FindByTab(index);
    char address[CAddChannel::kMaxAddressLength + 1] = {};
    if (!channel || !BuildChannelUrl(WebLinks(), channel->number, address, sizeof address)) {
        qCWarning(lcWebTabs) << "tab" << index << "has no web page to show";
        return;
    }
    // Record texts are GBK bytes and must be converted before Qt can use them.
    m_channelPage->NavigateTo(GbkToQString(address));
    m_channelPage->show();
    m_channelPage->raise();
}

void CWebLinkController::QueryWebMessageCount()
{
    if (!m_hooks.online())
        return;
    // "webmsg_" has 7 characters and an unsigned long at most 20 digits; with the terminator that
    // makes 28, so the id is not cut.
    char tid[32];
    std::snprintf(tid, sizeof tid, "webmsg_%lu", static_cast<unsigned long>(m_users.LoginUid()));
    char msg[CMD_MSG_BUFFER_SIZE];
    if (!BuildWebMessageQuery(tid, std::string(RecordText(m_users.m_ownUser.nick)).c_str(), msg, sizeof msg)) {
        qCWarning(lcWebMessages) << "the unread message query did not fit; not asked";
        return;
    }
    SendToServer(msg, static_cast<int>(std::strlen(msg)));
}

// A count below 1 shows and queues nothing. Otherwise a waiting item is queued, and the popup is
// hidden first so that the new text replaces what it showed.
int CWebLinkController::OnWebMessageCount(int count)
{
    if (count < 1)
        return 0;
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_WEB_MESSAGES;
    m_waiting.Queue(std::move(item));
    m_popup.Hide();
    const QString text = QStringLiteral("\n您有 %1 条 \"我的站内短信\" 未读, 请点击此查看!\n").arg(count);
    m_popup.Show({POPUP_KIND_WEB_MESSAGES, QStringLiteral("我的站内短信"), text, {}, m_users.LoginUid()}, false);
    return 1;
}

void CWebLinkController::QueryWebMessageCountOnce()
{
    if (m_webMessagesAsked)
        return;
    // Set before the query is tried, so a call while offline also uses up the one question of this
    // run.
    m_webMessagesAsked = true;
    QueryWebMessageCount();
}
