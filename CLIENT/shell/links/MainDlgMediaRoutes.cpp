#include "MainDlg.h"

#include "MediaHubLink.h"
#include "MediaRoutes.h"

void CMainDlg::PublishMediaRoutes()
{
    CMediaHubLink* media = Peers().Media();
    if (media == nullptr)
        return;
    MediaRouteSnapshot snapshot;
    snapshot.signedIn = m_bLoginDone == 1 && !m_bDestroyed;
    if (snapshot.signedIn) {
        for (const UserList* list : {&m_listContacts, &m_listOtherUsers, &m_listStrangers}) {
            for (const auto& user : *list) {
                if (!user->IsGroupEntry())
                    snapshot.users.try_emplace(user->uid, MediaPeerRoute{user->udpDirect == 1, false, 0, false});
            }
        }
        for (const auto& entry : m_msgWindows) {
            const auto user = snapshot.users.find(entry.key);
            if (entry.kind == kKeyedKindChat && user != snapshot.users.end())
                user->second.chatOpen = true;
        }
        for (const auto& entry : m_meetWindows)
            snapshot.openRooms.push_back(entry.key);
        snapshot.conferenceLink = m_mcuLink;
        snapshot.secondLink = m_localMcuLink;
        Peers().FillMediaLinks(snapshot);
    }
    media->Routes().Publish(std::move(snapshot));
}

void CMainDlg::RequestMediaRoutes()
{
    if (m_bMediaRoutesQueued)
        return;
    m_bMediaRoutesQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bMediaRoutesQueued = false;
            PublishMediaRoutes();
        },
        Qt::QueuedConnection);
}

void CMainDlg::ForgetMediaRoute(std::uint32_t uid)
{
    if (CMediaHubLink* media = Peers().Media())
        media->Routes().Forget(uid);
}
