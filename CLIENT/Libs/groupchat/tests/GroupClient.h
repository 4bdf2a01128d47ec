/*
 * Plays the main program's part for one manager in the tests against the scripted server. The
 * constructor connects, signs in and sets up the manager; a test waits for LoggedIn before it
 * sends requests. These leave through the host's event handler to the socket, and Read cuts the
 * replies into lines that Dispatch passes to the matching manager method. All of this needs a
 * running Qt event loop.
 */
#pragma once

#include "GroupTestSupport.h"

#include "MessageFields.h"

#include <QTcpSocket>

namespace grouptest {

// One signed-in client: its manager and host window, and a plain connection to the scripted server over
// which the host passes the library's requests and hands it the answers, as the main program does.
class GroupClient {
    // Made first and gone last: the manager's workers reach the connection until the manager is gone.
    QTcpSocket m_socket;
    // Received text whose closing newline is still to come, since TCP may split or join lines at
    // any point.
    std::string m_pending;
    bool m_loggedIn = false;

public:
    GroupClient(std::uint32_t uid, quint16 serverPort, quint16 picturePort)
    {
        own.uid = uid;
        // In place before Initialize, so that a request sent from then on finds its way to the
        // socket.
        host.onEvent = [this](const HostWindow::Event& event) {
            if (event.code == CLUSTER_EVT_SEND_PACKET)
                m_socket.write(QByteArray::fromStdString(event.text));
        };
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { Read(); });
        // No wait for the connection is needed: Qt buffers what is written while connecting and
        // sends it in order, PRO before LOG.
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), serverPort);
        const std::string id = std::to_string(uid);
        m_socket.write(QByteArray::fromStdString("PRO -tid 'p' -src '" + id + "' -enc 'plain'\n"));
        m_socket.write(QByteArray::fromStdString("LOG -tid 'log_1' -uid '" + id + "' -passwd 'secret'\n"));
        manager.Initialize(uid, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
        manager.SetPictureServer("127.0.0.1", picturePort);
    }

    bool LoggedIn() const { return m_loggedIn; }

    // Declared before the manager, like the host, so both outlive it; Initialize hands it the
    // address of this record and the host's window.
    UserRecord own;
    HostWindow host;
    ClusterManager manager;
    // Must stay below the manager, because members are initialised in order of declaration.
    ClusterWindows& windows = AttachClusterWindows(manager);

private:
    void Read()
    {
        m_pending += m_socket.readAll().toStdString();
        // One read may bring several lines or part of one: after "ACK ...\nNA" the first line is
        // dispatched and "NA" waits for the rest.
        for (std::size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            const std::string line = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            Dispatch(line);
        }
    }

    void Dispatch(const std::string& line)
    {
        const std::string command = line.substr(0, 3);
        const std::string tid = FieldOf(line, "tid");
        // Matches the tid the constructor gave its LOG line; the manager never sees this answer.
        if (command == "ACK" && tid == "log_1") {
            m_loggedIn = true;
            return;
        }
        // Tids starting with "CLT" belong to the manager's own requests; other ACK, NAK and INF
        // lines are dropped.
        const bool group = tid.rfind("CLT", 0) == 0;
        ServerReplyRecord reply;
        GbkSafeCopy(reply.tid, sizeof reply.tid, tid.c_str());
        if (command == "ACK" && group) {
            manager.OnRequestAck(&reply);
        } else if (command == "NAK" && group) {
            // The reason for the refusal is in field "e"; atoi turns a missing or non-numeric one
            // into 0.
            reply.value = std::atoi(FieldOf(line, "e").c_str());
            manager.OnRequestNak(&reply);
        } else if (command == "CLT") {
            // CLT lines are taken whatever their tid, unlike the other kinds.
            auto block = std::make_unique<ClusterPacketBlock>();
            if (ReadClusterPacket(line.c_str(), *block))
                manager.OnClusterPacket(&block->packet);
        } else if (command == "INF" && group) {
            auto details = std::make_unique<UserInfoRecord>();
            ReadUintField(line.c_str(), "uid", details->user.uid);
            SetRecordText(details->user.nick, FieldOf(line, "nick"));
            GbkSafeCopy(details->tid, sizeof details->tid, tid.c_str());
            GbkSafeCopy(details->message, sizeof details->message, line.c_str());
            manager.OnMemberDetails(details.get());
        }
    }
};

} // namespace grouptest
