/*
 * Creates and tears down the side page and the file request list, and tells whether a talk or file
 * transfer is still going on. The page works through a link object owned by the window, so the
 * link is made before the page and released after it. Both the page and the list are created once
 * and then reused until they are freed.
 */
#include "ChatDlg.h"

#include "ChatExchange.h"
#include "ChatFileTasks.h"
#include "ChatFileTransfers.h"
#include "ChatSideLink.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "FileRequestList.h"
#include "UserRecord.h"
#include "UserSettings.h"

CChatSubPage* CChatDlg::SidePage() const
{
    return m_pSidePage.data();
}

void CChatDlg::CreateSidePage()
{
    if (m_pSidePage)
        return;
    m_pSideLink = std::make_unique<CChatSideLink>(*this);
    auto* page = new CChatSubPage(m_pSideLink.get(), this);
    page->SetPeerUid(m_nAddr);
    page->SetPeerNick(m_pPeer ? m_pPeer->nick : "");
    const QRect client = contentsRect();
    const QRect side = SidePageRect(client.width(), client.height()).translated(client.topLeft());
    // QRect's right and bottom are the last pixel inside: left 100 and width 200 give right 299,
    // so 1 is added to pass the outer edge 300.
    page->SetPageRect(side.left(), side.top(), side.right() + 1, side.bottom() + 1);
    page->Create();
    // Set only after Create, so SidePage gives null while the page is being built.
    m_pSidePage = page;
}

void CChatDlg::DestroySidePage()
{
    // The window goes: nothing it started keeps moving files.
    if (m_pSidePage)
        m_pSidePage->CancelAllFiles();
    FreeFileRequestList();
    // The page holds a raw pointer to the link, so it has to go first. Deleting a null page does
    // nothing.
    delete m_pSidePage.data();
    m_pSideLink.reset();
}

int CChatDlg::IsConversationBusy()
{
    return m_exchange->IsBusy() || m_files->CountFileTransfers() > 0 || m_talk->IsBusy() ? 1 : 0;
}

CFileRequestList* CChatDlg::CreateFileRequestList()
{
    if (m_pFileRequests)
        return m_pFileRequests.get();
    CFileRequestList::Links links;
    links.transport = m_pTransport;
    links.ownUid = g_dwLoginUid;
    links.peerUid = m_nAddr;
    // The main window is looked up at each call; without one the serial is 0.
    links.nextSerial = [this] { return m_pMainDlg ? m_pMainDlg->NextTransferSerial() : 0u; };
    links.transfers = [] { return ProgramFileTransfers(); };
    m_pFileRequests = std::make_unique<CFileRequestList>(std::move(links));
    return m_pFileRequests.get();
}

void CChatDlg::FreeFileRequestList()
{
    if (!m_pFileRequests)
        return;
    // Requests are cancelled while the list still exists, then it is destroyed.
    m_pFileRequests->CancelAll();
    m_pFileRequests.reset();
}
