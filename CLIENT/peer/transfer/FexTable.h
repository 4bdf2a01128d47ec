#pragma once

#include <cstdint>
#include <string>

// File exchange tasks: one file moved in 700-byte blocks between the local disk and one peer, directly
// over the UDP channel ("FEX" datagrams, stop and wait), relayed through the server, or uploaded to the
// offline-file server for a peer who is away. Each task runs one worker thread; the window thread
// creates, polls, signals and removes tasks and hands them the packets that arrive. All tasks live in
// one process-wide table.

constexpr int FEX_HEADER_SIZE = 24;
constexpr int FEX_BLOCK_SIZE = 700;
constexpr int FEX_PACKET_SIZE = FEX_HEADER_SIZE + FEX_BLOCK_SIZE;
constexpr int FEX_RING_SLOTS = 100;

enum FexPacketType { FEX_PACKET_ACK = 0, FEX_PACKET_DATA = 1, FEX_PACKET_CANCEL = 2 };
enum FexMode { FEX_MODE_DIRECT = 0, FEX_MODE_NONE = 1, FEX_MODE_RELAYED = 2, FEX_MODE_OFFLINE = 3 };
constexpr int FEX_SIGNAL_NOT_HANDED = -1;
enum FexStopValue { FEX_STOP_NONE = 0, FEX_STOP = 1, FEX_STOP_CANCELLED = 3, FEX_STOP_ABORTED = 4 };
enum FexState {
    FEX_STATE_RUNNING = -1,
    FEX_STATE_SENT = 2,
    FEX_STATE_SEND_FAILED = 3,
    FEX_STATE_CANCELLED = 4,
    FEX_STATE_OFFLINE_REFUSED = 5,
    FEX_STATE_RECEIVED = 12,
    FEX_STATE_RECEIVE_FAILED = 13,
    FEX_STATE_ABORTED = 14,
    FEX_STATE_RELAY_REFUSED = 23,
    FEX_STATE_RELAY_NOT_ACKED = 24,
};

// How a task's packets leave. The program's goes over the UDP channel and the main connection; tests
// put their own in place with FexSetTransport.
class FexTransport {
public:
    virtual ~FexTransport() = default;
    // One "FEX" datagram (tid "FEX_snd%08d" or "FEX_rcv%08d" with the channel) to address (network byte
    // order) and port: 1 when it went out.
    virtual int SendDirect(std::uint32_t address, int port, int channel, bool fromSender, const char* packet,
                           int length) = 0;
    // One packet relayed by the server to the peer ("SWH" cmd "FEX"): 1 when the server took it.
    virtual int SendRelayed(std::uint32_t ownUid, std::uint32_t peerUid, const char* packet, int length) = 0;
};

// The program's transport: the channel's socket, and the main connection, which it reaches from the
// window thread (a relayed packet is queued there; 1 means queued).
FexTransport& ProgramFexTransport();
// Replaces the transport (null: the program's). Set it while no task runs.
void FexSetTransport(FexTransport* transport);
// Tells the peer, relayed by the server, that the user stopped an exchange with it: a cancel record (type 2,
// the own uid in bytes 4-7, the peer's in bytes 8-11, the rest zero). 1 when it went out.
int FexSendCancelRecord(std::uint32_t ownUid, std::uint32_t peerUid);

struct FexTaskSpec {
    int kind = 0;
    std::uint32_t peerUid = 0;
    int channel = 0;
    int mode = FEX_MODE_DIRECT;
    std::string path;
    std::uint32_t size = 0;
    void* owner = nullptr;
    // 1 sends, anything else receives.
    int direction = 1;
    // Mode 0: the peer; mode 3: the offline-file server. Address in network byte order.
    std::uint32_t address = 0;
    int port = 0;
    // Mode 3: the name the peer will see, GBK (made bare before it is sent).
    std::string announcedName;
    std::uint32_t startOffset = 0;
};

// Only for a uid of at least 1000.
int FexInit(std::uint32_t ownUid);
// Stops every worker, joins it and frees its task; the table refuses new tasks afterwards.
void FexShutdown();
// 1 added and started, 0 refused.
int FexAddTask(const FexTaskSpec& spec);
void FexSetTaskValue(int kind, std::uint32_t peerUid, int channel, int stopValue);
// The acknowledgement of a relayed block (value 0: the relay refused it; FEX_SIGNAL_NOT_HANDED: it never
// reached the relay).
void FexSignalTask(int kind, std::uint32_t peerUid, int channel, int value);
// A received packet for the matching task: 1 taken, 0 refused (no task, malformed).
int FexOnPacket(int kind, std::uint32_t peerUid, int channel, const char* packet, int length);
// A "FEX" datagram from address/port (network byte order / host order): it goes to the direct task
// whose peer has that address and port, never by the uid the packet claims.
int FexOnDirectPacket(const char* packet, int length, std::uint32_t address, int port);
// A relayed packet whose sender the server vouched for.
int FexOnRelayedPacket(std::uint32_t src, const char* packet, int length);
// 1 with the task's bytes done and state; 0 with (0, 3) when no task matches; 0 untouched while the
// table stops.
int FexGetTaskResult(int kind, std::uint32_t peerUid, int channel, std::uint32_t* bytesDone, int* state);
// Stops the task's worker, waits for it and frees the task.
void FexRemoveTask(int kind, std::uint32_t peerUid, int channel);

// The "OFL" requests of an offline upload on a connected socket: 1 when every byte went out.
int SendOflStart(int socket, std::uint32_t ownUid, std::uint32_t peerUid, const char* fileName, std::uint32_t fileSize);
int SendOflData(int socket, std::uint32_t ownUid, std::uint32_t peerUid, const char* data, int length);
int SendOflOk(int socket, std::uint32_t ownUid, std::uint32_t peerUid);
int SendOflCancel(int socket, std::uint32_t ownUid, std::uint32_t peerUid);
