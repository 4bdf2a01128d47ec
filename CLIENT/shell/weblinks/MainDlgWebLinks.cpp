/*
 * Asks the server for web links, stores the answers and applies each by its type. LoadWebLinks
 * reads the user's two options and sends the requests; an answer reaches OnTagList, which fills a
 * WebLinkRecord, gives it to the table and passes the stored record to ApplyWebLink. From there it
 * goes on to the channel bar, the head panel, the news timer or the group module. WebLinks and
 * ChannelBar make their objects on first use, so callers need no set-up order between them.
 */
#include "MainDlg.h"

#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MainHeadPanel.h"
#include "MainLeftTabBar.h"
#include "RelayedRequests.h"
#include "SidePageMode.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "WebLinkBuilders.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <string_view>

Q_LOGGING_CATEGORY(lcTags, "vorlan.main.tags")

namespace {

// The "TAG" types that the main window asks for with the advertisement option, in this order.
constexpr const char* kAdvertisementTypes[] = {"mainad",   "mainlogin", "modinfo",   "viewinfo", "chatad",
                                              "chatcard", "clusterad", "todaynews", "help",     "search"};

constexpr UINT TIMER_WEB_PERIOD = 25000;

enum class FieldRead { Missing, Taken, TooLong };

// A field of the message into out; a value longer than out holds is refused, not cut.
template <std::size_t N>
FieldRead ReadTagField(const char* msg, const char* key, char (&out)[N])
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (CommandMessageGetField(msg, key, value, sizeof value) != 1)
        return FieldRead::Missing;
    // The terminator needs room too: the 12-byte number field takes 11 characters, and 12 give
    // TooLong. A refused or missing value leaves out as it was.
    if (std::strlen(value) >= N)
        return FieldRead::TooLong;
    std::memcpy(out, value, std::strlen(value) + 1);
    return FieldRead::Taken;
}

// A per-user option that is off unless the store says exactly "true".
int StoredOptionOn(const char* key)
{
    char text[8] = {};
    return GetTextParam(g_dwLoginUid, key, text, sizeof text) && std::strcmp(text, "true") == 0 ? 1 : 0;
}

} // namespace

WebLinkTable& CMainDlg::WebLinks()
{
    if (!m_pWebLinks) {
        m_pWebLinks = std::make_unique<WebLinkTable>();
        // The bar is looked up when an icon arrives, not now, because the table can exist before
        // the bar does. Entries with a negative tabIndex have no tab to update.
        m_pWebLinks->SetIconHandler([this](ChannelEntry& entry) {
            if (m_pChannelBar && entry.tabIndex >= 0)
                m_pChannelBar->SetItemValue(entry.tabIndex, entry.icon.pixmap(32, 32));
        });
    }
    return *m_pWebLinks;
}

CMainLeftTabBar* CMainDlg::ChannelBar()
{
    if (!m_pChannelBar) {
        // Without web links the panel mode lays the channel tabs out nowhere: the bar keeps them, unseen.
        m_pChannelBar = new CMainLeftTabBar(this);
        m_pChannelBar->setObjectName(QStringLiteral("channelBar"));
        m_pChannelBar->hide();
    }
    return m_pChannelBar;
}

int CMainDlg::OnTagList(const char* msg)
{
    if (!msg)
        return 0;
    auto record = std::make_unique<WebLinkRecord>();
    // The type decides everything that follows, so a missing, over-long or empty one ends the
    // message here.
    if (ReadTagField(msg, "type", record->kind) != FieldRead::Taken || !record->kind[0]) {
        qCWarning(lcTags) << "web link without a usable type refused";
        return 0;
    }
    char number[12] = {};
    // All fields are read before any is judged. A missing one is accepted and leaves the record's
    // initial value; a single over-long one refuses the whole message, so no partly filled record
    // reaches the table.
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
    // strtol takes the leading digits: "7x" gives 7, and text without a leading number gives 0. An
    // empty field keeps the record's initial number.
    if (number[0])
        record->number = static_cast<std::int32_t>(std::strtol(number, nullptr, 10));
    if (record->pageUrl[0] && !IsUsableLinkAddress(record->pageUrl))
        qCInfo(lcTags) << "web link" << record->kind << "carries no web address; it opens nothing";
    // The move leaves the local pointer empty, so the work goes on with the reference that
    // AddEntry returns.
    ApplyWebLink(WebLinks().AddEntry(std::move(record)));
    return 1;
}

void CMainDlg::ApplyWebLink(WebLinkRecord& record)
{
    const std::string_view type = record.kind;
    if (type == "channel") {
        // The tab starts with the default icon. Its index has to be in the record before the
        // download starts, since the icon handler finds the tab by it.
        record.tabIndex = ChannelBar()->AddItem(record.name, WebLinks().GetDefaultIcon().pixmap(32, 32), record.name);
        WebLinks().StartChannelIconDownload(record);
    } else if (type == "mainad") {
        char address[200] = {};
        if (BuildMainAdUrl(WebLinks(), address, sizeof address))
            qCInfo(lcTags) << "the main window's advertisement page has no place in this layout";
    } else if (type == "clusterad") {
        // The address is looked up in the table again, which works because the record was added
        // before this call.
        HandGroupWebPage();
    } else if (type == "todaynews") {
        m_strTodayNews = record.name;
        m_bTodayNewsKnown = 1;
        RestartWebTimer();
    } else if (type == "mainlogin") {
        m_strLoginPageText = record.name;
        if (m_pHeadPanel)
            m_pHeadPanel->SetInfoText(m_strLoginPageText);
    } else if (type == "chatcard") {
        // Chat windows read the mode when they make their side page: those opened from now on show the card.
        SidePageMode = kSidePageChatCard;
    }
}

int CMainDlg::OnTagAck(const char*)
{
    return 1;
}

int CMainDlg::RequestTag(const char* type, const char* tid)
{
    return SendTagRequest(type, tid);
}

void CMainDlg::RestartWebTimer()
{
    // Starts the login-settled timer afresh: news that arrives 10 s into a wait puts the next tick
    // 25 s from now, not 15.
    KillTimer(TIMER_LOGIN_SETTLED);
    SetTimer(TIMER_LOGIN_SETTLED, TIMER_WEB_PERIOD);
}

void CMainDlg::LoadWebLinks()
{
    // A deployment with web links asks for the channels whatever the user's own option says.
    m_bWebChannelsOn = g_ClientSettings.bWebLinksOn || StoredOptionOn("enable_web_channel");
    m_bWebAdsOn = StoredOptionOn("enable_web_ad");
    // The group module learns the option now, with an empty address; HandGroupWebPage supplies the
    // real one when the "clusterad" answer comes.
    if (const VorgrpEntries* entries = m_pGroups->Entries())
        entries->SetChatWebPage(static_cast<std::uint32_t>(m_bWebAdsOn), "");
    if (m_bWebChannelsOn)
        RequestTag("channel", "TAG_channel");
    if (m_bWebAdsOn)
        RequestAdvertisements();
}

void CMainDlg::SetWebAdsOn(int on)
{
    m_bWebAdsOn = on ? 1 : 0;
    // A failed write is only logged: the new choice still holds in memory for this run.
    if (!SetBoolParam(g_dwLoginUid, "enable_web_ad", m_bWebAdsOn))
        qCWarning(lcTags) << "the advertisement option of" << g_dwLoginUid << "not stored";
    // Called for off as well as on, so the group module also hears that the option was cleared.
    HandGroupWebPage();
    if (m_bWebAdsOn)
        RequestAdvertisements();
}

void CMainDlg::RequestAdvertisements()
{
    // The request id is the type with a prefix: "mainad" is asked for as "url_mainad".
    for (const char* type : kAdvertisementTypes)
        RequestTag(type, (std::string("url_") + type).c_str());
}

void CMainDlg::HandGroupWebPage()
{
    char address[200] = {};
    // The result needs no check: the builder leaves the address empty on failure, and the group
    // module then gets an empty one.
    BuildClusterAdUrl(WebLinks(), address, sizeof address);
    if (const VorgrpEntries* entries = m_pGroups->Entries())
        entries->SetChatWebPage(static_cast<std::uint32_t>(m_bWebAdsOn), address);
}
