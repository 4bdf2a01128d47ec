/*
 * Joins a UDP client and a download manager into one node that tests can start, stop and let share
 * files. Datagrams that arrive go through the client's callbacks into the manager, and what the
 * manager sends leaves through the same client. Set the list, the locate port and the shared files
 * first, then call Start. The finish counter and locate port are atomic and the shared files sit
 * behind a mutex, so callbacks and test code can use them from different threads.
 */
#pragma once

#include "DownTask.h"
#include "DownloadMessages.h"
#include "FileHash.h"
#include "FileUtils.h"
#include "TaskManager.h"
#include "UDPClient.h"

#include "UdpTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updatertest {

// One download manager on a UDP client of its own on 127.0.0.1, wired as the host program wires it:
// download commands and block data in, datagrams out, a locate server and shared files on request.
class DownloadNode {
public:
    // Wires the callbacks and settles the port; activity begins with Start, but Port() is valid
    // from here on. The callbacks hold this, so the node has to stay at its address.
    explicit DownloadNode(uint32_t userId)
        : client(std::make_unique<updater::TUDPClient>())
    {
        using namespace updater;
        client->SetBindAddress(Loopback());
        client->SetDefaultPort(FreeUdpPort());
        client->SetUserID(userId);
        client->SetOnUDPClientRead([this](TUDPWorkThread&, TRecvData& data) {
            if (data.size < 4)
                return;
            // The command is in the first two bytes, low byte first: 0x34 0x12 reads as 0x1234.
            const uint16_t command = static_cast<uint16_t>(data.data[0] | data.data[1] << 8);
            // The two segment map commands are named apart from the range; other commands are
            // dropped here.
            if ((command >= kCmdRelayFileRequest && command <= kCmdUrlHashReply) || command == kCmdSegmentMapQuery
                || command == kCmdSegmentMapReply)
                manager.HandlePeerCommand(command, data.senderPort, data.senderAddress, data.size, data.data);
        });
        client->SetOnUDPClientFTPData([this](TUDP&, const uint8_t* buffer, int32_t length, uint32_t address,
                                             uint16_t port) { manager.AddIncomingData(buffer, length, address, port); });
        manager.OnUDPSendBuffer = [this](TTaskManager&, uint32_t address, uint16_t port, const uint8_t* buffer,
                                         int32_t length, bool encrypt, bool& result) {
            result = encrypt ? client->SendTo(address, port, buffer, length)
                             : client->SendDatagram(address, port, nullptr, buffer, length);
        };
        manager.OnGetCmdAddr = [this](TTaskManager&, uint32_t, uint16_t, uint32_t& address, uint16_t& port,
                                      bool& result) {
            result = locatePort != 0;
            address = Loopback();
            port = locatePort;
        };
        manager.OnLocateFile = [this](TTaskManager&, const TMD4Digest& hash, std::string& name, int64_t& size) {
            std::lock_guard guard(lock);
            const auto it = shared.find(DigestToHex(hash));
            // For an unknown hash, name and size keep what the caller put in.
            if (it != shared.end()) {
                name = it->second.first;
                size = it->second.second;
            }
        };
        manager.OnDownFinish = [this](TTaskManager&, TDownTask&) { ++finished; };
        TSessionInfo session;
        session.userId = userId;
        session.publicAddress = Loopback();
        session.publicPort = client->DefaultPort();
        session.localAddress = Loopback();
        session.localPort = client->DefaultPort();
        session.natType = 0;
        manager.SetSession(session, 0x5E55);
    }

    ~DownloadNode()
    {
        // The manager stops first because its callbacks send through the client. Both must stop
        // before the members go: lock and shared are destroyed ahead of them.
        manager.SetActive(false);
        client->SetActive(false);
    }

    void Start()
    {
        // The client comes up first, so the manager can send at once.
        client->SetActive(true);
        manager.SetActive(true);
    }

    uint16_t Port() const { return client->DefaultPort(); }

    void Share(const std::string& path)
    {
        updater::TMD4Digest hash{};
        updater::HashFileEd2k(path, hash, nullptr, true, nullptr);
        // Taken after hashing, so lookups don't wait while a large file is read.
        std::lock_guard guard(lock);
        shared[updater::DigestToHex(hash)] = {path, updater::GetFileSize64(path)};
    }

    std::unique_ptr<updater::TUDPClient> client;
    updater::TTaskManager manager;
    std::atomic<uint16_t> locatePort{0};
    std::atomic<int> finished{0};
    std::mutex lock;
    std::map<std::string, std::pair<std::string, int64_t>> shared;
};

} // namespace updatertest
