#pragma once

#include "ConnectionCipher.h"
#include "HeldMessages.h"
#include "MessageStreamBuffer.h"
#include "StreamCipher.h"
#include "WinTypes.h"

#include <memory>
#include <string>

class CStreamSocket;

constexpr int SERVER_KIND_MAIN = 0;
constexpr int SERVER_KIND_MCU = 1;

constexpr int SERVER_RANDOM_LEN = 20;
constexpr int SERVER_SOCKET_BUFFER_SIZE = 0x7FFFF;
constexpr int SERVER_RECEIVE_CHUNK = 2048;

// One asynchronous TCP connection to a server on the user-interface thread's event loop. Every
// connection event and every received message reaches the owner window as WM_SERVER_MESSAGE, sent
// synchronously. The owner may close and delete the connection from inside any report.
class CServerSocket {
public:
    explicit CServerSocket(HWND owner);
    virtual ~CServerSocket();
    CServerSocket(const CServerSocket&) = delete;
    CServerSocket& operator=(const CServerSocket&) = delete;

    // Makes the socket; false when it cannot be made.
    bool Create();
    // Starts the connect; the outcome arrives as a connection event. 0 (in progress), or -1 without socket.
    int Connect(const char* address, int port);

    int SetOwner(HWND owner);
    HWND Owner() const { return m_owner; }

    // Bytes handed to the socket, which writes them all in the background; 0 when nothing could be
    // written, also while a login is awaited; -1 when the connection is closed or enciphering failed.
    virtual int Send(const char* bytes, int count, int flags = 0);
    // Writes the login, the one message taken while it is awaited, and marks it sent when written.
    int SendLogin(const char* bytes, int count);

    void SetCipherMode(int mode) { m_cipherMode = mode; }
    int CipherMode() const { return m_cipherMode; }
    bool CipherOn() const { return m_cipherOn; }
    void SetServerRandom(const char* random);
    int StartCipher(const char* textA);
    // Marks the connection closed and closes the socket; no close event follows.
    void Shutdown();
    // As Shutdown, but what was sent still reaches the server, which reads an orderly end behind it.
    void CloseInOrder();

    // The set-up requests written on this connection: an answer to "PRO" is taken only while one is
    // outstanding, and until "LOG" went out only the set-up answers are read at all. From "PRO" on the
    // server reads what comes as the login, keyed by the password: until the login nothing else is written.
    void MarkProtocolSent()
    {
        m_protocolPending = true;
        m_loginAwaited = true;
    }
    bool TakeProtocolAnswer();
    void MarkLoginSent()
    {
        m_loginSent = true;
        m_loginAwaited = false;
        m_loginUnanswered = true;
    }
    bool LoginSent() const { return m_loginSent; }

    void SetKind(int kind) { m_kind = kind; }
    int Kind() const { return m_kind; }
    void SetReady(int ready) { m_ready = ready; }
    int Ready() const { return m_ready; }
    bool Closed() const { return m_closed; }

    // Dispatches one whole message by its command.
    void OnMessage(const char* msg, int length);

    CHeldMessages& HeldNotices() { return m_heldNotices; }
    CHeldMessages& HeldPresence() { return m_heldPresence; }

private:
    void OnConnect(bool failed);
    void OnReceive();
    void OnClose();
    void Report(UINT code);
    // Hands the whole messages waiting in the plain or cipher buffer to OnMessage; false when the object
    // went away during a dispatch.
    bool DispatchPlain();
    bool DispatchDeciphered();
    // Moves what the plain buffer holds behind msg, the message that switched the cipher on, into the
    // cipher channel and dispatches it.
    bool HandOverToCipher(const char* msg, int length);
    // A server that cannot read the login, keyed by a wrong password, can only refuse it in plain text:
    // until the login is answered, the raw bytes are also read as such a refusal and nothing else. False
    // when the object went away during the dispatch.
    bool DispatchPlainRefusal(const char* bytes, int count);
    // Whether a message of the command may be read before the login went out.
    bool ReadableBeforeLogin(const char* command) const;
    void Hold(CHeldMessages& held, const char* msg, int length);
    int Write(const char* bytes, int count);

    HWND m_owner = 0;
    bool m_closed = false;
    bool m_connected = false;
    MessageStreamBuffer m_plain;
    CHeldMessages m_heldNotices;
    CHeldMessages m_heldPresence;
    ConnectionCipherSlot m_cipher;
    int m_cipherMode = CIPHER_MODE_NONE;
    char m_keyText[CIPHER_KEY_TEXT_SIZE] = {};
    char m_random[SERVER_RANDOM_LEN + 1] = {};
    bool m_cipherOn = false;
    int m_ready = 0;
    bool m_protocolPending = false;
    bool m_loginAwaited = false;
    bool m_loginSent = false;
    bool m_loginUnanswered = false;
    std::string m_rawAfterLogin;
    int m_kind = SERVER_KIND_MAIN;
    std::unique_ptr<CStreamSocket> m_socket;
    // Expires with the object, so that a loop can tell that a report deleted it.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
