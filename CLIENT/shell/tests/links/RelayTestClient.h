#pragma once

#include "AvTcpRecord.h"
#include "CTcpSwhAv.h"
#include "MediaHubLink.h"
#include "WindowTable.h"

#include <QObject>

#include <atomic>
#include <cstdint>

// A client's relay sessions with the window they report to; the "avtcp" texts meant for the server reach
// the peer's sessions on this thread's event loop, as the server would pass them on.
class RelayClient final : public QObject, public IWindowReceiver {
public:
    RelayClient(std::uint32_t uid, int relayPort) : m_registration(*this, *this)
    {
        relay.SetOwner(uid, m_registration.hwnd());
        relay.SetRelayServer("127.0.0.1", relayPort);
    }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_AVTCP_NOTIFY && wParam == AVTCP_PATH_COMPLETE)
            ++complete;
        if (msg != WM_AVTCP_NOTIFY || wParam != AVTCP_SEND_TO_SERVER || peer == nullptr)
            return 0;
        const DirectTransferRecord record = avtcptest::ToRecord(reinterpret_cast<const char*>(lParam));
        RelayClient* target = peer;
        QMetaObject::invokeMethod(
            this,
            [target, record] {
                target->relay.OnRelayCommand(record);
                if (target->link != nullptr)
                    target->link->UseRelaySession(record.src);
            },
            Qt::QueuedConnection);
        return 0;
    }

    RelayClient* peer = nullptr;
    CMediaHubLink* link = nullptr;
    std::atomic<int> complete{0};
    CTcpSwhAv relay;

private:
    CWindowRegistration m_registration;
};
