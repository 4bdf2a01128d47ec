/*
 * Passes the side page's calls on to the chat window and its parts, such as the history, the file
 * tasks and the talks. It keeps no state beyond the window reference; FileTransfers and OwnUid do
 * not use the window at all but read program-wide sources.
 */
#include "ChatSideLink.h"

#include "ChatCharge.h"
#include "ChatDlg.h"
#include "ChatExchange.h"
#include "ChatFileTasks.h"
#include "ChatFileTransfers.h"
#include "ChatTalk.h"
#include "UserSettings.h"

#include <QDebug>

int CChatSideLink::IsConversationBusy()
{
    return m_dlg.IsConversationBusy();
}

void CChatSideLink::OnFileItemEnded(std::uint32_t serial, int sending, const char* path, int code)
{
    // A null path is logged as an empty string, since "%s" must not get a null pointer. The
    // serial, direction and path end in this log line; the exchange gets the code alone.
    qInfo("file item %u ended (sending %d, code %d): %s", serial, sending, code, path ? path : "");
    m_dlg.Exchange().OnExchangeEvent(code);
}

void CChatSideLink::ShowNotice(const char* text)
{
    m_dlg.History().ShowNotice(text);
}

int CChatSideLink::AddLocalRecord(const char* content, int kind)
{
    return m_dlg.AddLocalRecord(content, kind);
}

void CChatSideLink::OfferOpenLinks(const char* path)
{
    m_dlg.Files().OfferOpenLinks(path);
}

CFileRequestList* CChatSideLink::FileRequests()
{
    return m_dlg.FileRequests();
}

IChatFileTransfers* CChatSideLink::FileTransfers()
{
    return ProgramFileTransfers();
}

IChatMediaHost* CChatSideLink::MediaHost()
{
    // The result is null when the dialog has no main window, so callers must check it.
    IChatHost* host = m_dlg.MainWnd();
    return host != nullptr ? host->MediaHost() : nullptr;
}

void CChatSideLink::AnswerShare(int kind, int accept)
{
    m_dlg.Talk().AnswerShare(kind, accept);
}

void CChatSideLink::StopShare(int kind)
{
    m_dlg.Talk().StopShare(kind);
}

void CChatSideLink::OnCallEnded()
{
    m_dlg.PaidTutoring().End();
}

void CChatSideLink::KeepVideoWindow(std::uint32_t id, QWidget* window)
{
    m_dlg.KeepVideoWindow(id, window);
}

bool CChatSideLink::IsBroadcastWindow() const
{
    return m_dlg.m_nBroadcast != 0;
}

std::uint32_t CChatSideLink::OwnUid() const
{
    return g_dwLoginUid;
}

HWND CChatSideLink::OwnerHwnd() const
{
    return m_dlg.GetSafeHwnd();
}
