/*
 * The main window's own handling of group library traffic. Packets wait in the early queue until
 * the library object exists and are then passed on in arrival order, while a send request from the
 * library is checked and forwarded to the server. Other event codes are only logged and answered
 * with 0.
 */
#include "MainDlg.h"

#include "ClusterEvents.h"
#include "ClusterPacket.h"
#include "CommandMessage.h"
#include "EarlyGroupPackets.h"
#include "ServerConnection.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcMainGroups, "vorlan.main.groups")

namespace {

// A request of the group library goes to the server only as one whole "CLT" or "INF" message.
bool IsGroupRequestText(const char* text, int& length)
{
    if (!text)
        return false;
    const int total = static_cast<int>(strnlen(text, CMD_MSG_BUFFER_SIZE));
    int fields = 0;
    // A text longer than the one message found in it is refused, so nothing extra travels along
    // with a valid request.
    if (CommandMessageCheck(text, total, &fields, &length) != CMD_MSG_CHECK_COMPLETE || length != total)
        return false;
    char command[4] = {};
    return CommandMessageGetCommand(text, command, sizeof command) == 1
        && (std::strcmp(command, "CLT") == 0 || std::strcmp(command, "INF") == 0);
}

} // namespace

int CMainDlg::OnClusterPacket(const ClusterPacketBlock& block)
{
    if (!m_pGroups->Exists()) {
        QueueEarlyGroupPacket(block);
        return 1;
    }
    // The waiting packets have to go in before the current one, which arrived after them.
    ReplayEarlyGroupPackets(*m_pGroups);
    return m_pGroups->OnClusterPacket(block);
}

LRESULT CMainDlg::OnClusterEvent(WPARAM code, LPARAM data)
{
    if (code != CLUSTER_EVT_SEND_PACKET) {
        qCDebug(lcMainGroups) << "group event" << code << "has no handler in the main window";
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    int length = 0;
    if (!IsGroupRequestText(text, length)) {
        qCWarning(lcMainGroups) << "group library request refused: not one whole group message";
        return 0;
    }
    return SendToServer(text, length);
}
