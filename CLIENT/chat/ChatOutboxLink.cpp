/*
 * Answers the outbox's questions and carries out its requests on one chat window. Peer, broadcast
 * and input box calls read or change the window's own members, while sent texts and notices go to
 * its history writer. The input box, send button and main window may be absent: reads then give an
 * empty or false answer and actions do nothing. Nothing is cached, so each call sees the window's
 * present state.
 */
#include "ChatOutboxLink.h"

#include "CTransferManage.h"
#include "ChatBroadcast.h"
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "UserRecord.h"

std::uint32_t CChatOutboxLink::OutboxPeer() const
{
    return m_dlg.m_nAddr;
}

const UserRecord* CChatOutboxLink::OutboxPeerRecord() const
{
    return m_dlg.m_pPeer;
}

// True only when the engine exists, knows this peer's version and rates it -1. Asking
// KnowsPeerVersion first keeps a peer that has not answered from counting as too old.
bool CChatOutboxLink::OutboxPeerTooOld() const
{
    CTransferManage* engine = CTransferManage::Instance();
    return engine && engine->KnowsPeerVersion(m_dlg.m_nAddr) && engine->CheckPeerVersion(m_dlg.m_nAddr) == -1;
}

// Without a main window the user does not count as signed out, so typing notices are not held back
// for that reason.
bool CChatOutboxLink::OwnSignedOut() const
{
    const IChatHost* host = m_dlg.MainWnd();
    return host && host->OwnPresenceClass() == kPresenceLoggedOut;
}

bool CChatOutboxLink::OutboxBroadcasting() const
{
    return m_dlg.m_nBroadcast != 0;
}

void CChatOutboxLink::StartBroadcast(const std::string& markup)
{
    m_dlg.Broadcast().Start(markup);
}

bool CChatOutboxLink::EndGroupWait()
{
    return m_dlg.Broadcast().EndGroupWait();
}

bool CChatOutboxLink::BroadcastRunning() const
{
    return m_dlg.Broadcast().IsRunning();
}

// A missing input box reads as empty text, which SendDraft answers with its empty-text notice.
std::string CChatOutboxLink::DraftText() const
{
    const CChatRichEd* input = m_dlg.InputEdit();
    return input ? input->GetMessageText() : std::string();
}

int CChatOutboxLink::DraftPictureCount() const
{
    const CChatRichEd* input = m_dlg.InputEdit();
    return input ? input->CountPictures() : 0;
}

std::vector<IChatOutboxHost::DraftPicture> CChatOutboxLink::DraftPictures() const
{
    std::vector<DraftPicture> pictures;
    const CChatRichEd* input = m_dlg.InputEdit();
    if (!input)
        return pictures;
    // Both values carry the walk: each find call updates them, and position belongs to the record
    // just returned. The walk starts at -1, before the first object, and ends at a null record.
    int objectIndex = -1;
    int position = 0;
    for (const ChatPictureRecord* record = input->FindFirstPicture(&objectIndex, &position); record;
         record = input->FindNextPicture(&objectIndex, &position))
        pictures.push_back({record->path, position});
    return pictures;
}

void CChatOutboxLink::ClearDraft(bool restyle)
{
    CChatRichEd* input = m_dlg.InputEdit();
    if (!input)
        return;
    // Emptying comes first, so that the input format set afterwards applies to what is typed next.
    input->ClearContent();
    if (restyle)
        input->setCurrentCharFormat(m_dlg.InputFormat());
}

void CChatOutboxLink::FocusDraft()
{
    if (CChatRichEd* input = m_dlg.InputEdit())
        input->setFocus();
}

void CChatOutboxLink::AllowSending(bool allowed)
{
    if (m_dlg.m_btnSend)
        m_dlg.m_btnSend->setEnabled(allowed);
}

int CChatOutboxLink::SendOutboxWire(const char* wire)
{
    return m_dlg.SendTextToServer(wire);
}

int CChatOutboxLink::SendTypingWire(const char* state)
{
    return m_dlg.m_pTransport->SendTypingState(m_dlg.m_nAddr, state);
}

void CChatOutboxLink::TouchRecipient(std::uint32_t recipient)
{
    if (IChatHost* host = m_dlg.MainWnd())
        host->TouchRecentContact(recipient);
}

// The count passed on is that of paths, so positions must have at least as many entries. Two empty
// lists give a text without pictures.
void CChatOutboxLink::ShowSentText(const std::string& markup, const std::vector<std::string>& paths,
                                   const std::vector<std::int32_t>& positions)
{
    // The sign name and the send time form one line; the time must already be set in m_sending
    // when this runs.
    const std::string nameLine = std::string(g_Settings.szSignName) + QStringToGbk(m_dlg.m_sending.SendTime());
    m_dlg.History().ShowOwnMessage(nameLine, markup.c_str(), paths.data(), positions.data(),
                                   static_cast<int>(paths.size()));
}

void CChatOutboxLink::ShowGroupText(const QString& sendTime, const std::string& markup)
{
    IChatHost* host = m_dlg.MainWnd();
    // The main window's display name is preferred, with the sign name from the settings as the
    // fallback.
    const std::string name = host ? host->OwnDisplayName() : std::string(g_Settings.szSignName);
    CChatHistoryWriter& history = m_dlg.History();
    // The order builds the entry: name line, then the text, then a line end so that the next entry
    // starts on its own line.
    history.AppendOwnNameLine(name + QStringToGbk(sendTime));
    history.AppendChatText(markup.c_str(), true);
    history.AppendChatText("\r\n", false);
}

void CChatOutboxLink::ShowOutboxNotice(const std::string& text)
{
    m_dlg.History().AppendNoticeText(text.c_str());
}

void CChatOutboxLink::ShowOutboxBox(const QString& text, const QString& caption)
{
    Prompter().MessageBox(&m_dlg, text, caption, MB_OK | MB_ICONINFORMATION);
}
