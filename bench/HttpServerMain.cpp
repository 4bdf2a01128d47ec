// The base library's HTTP server answering every request with one small fixed reply, for load
// tests from bench/http_server.sh. Usage: orb_http_bench_server <port>; runs until killed.
#include "orb_box.h"
#include "orb_http_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Content-Length counts the 13 bytes of the body, line feed included; change both together, or
// clients will wait for missing bytes or misread the next reply.
const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 13\r\n\r\nHello, world\n";

// Ignores the request's contents and leaves the connection open, so a client can send its next
// request on it.
void onRequest(orb_http_server* server, void*, int sock, orb_http_table*, m2_jitter*)
{
    orb_box_TcpWrite(server->box, sock, kReply, static_cast<int>(std::strlen(kReply)));
}

void onClose(orb_http_server* server, void*, int sock)
{
    orb_http_server_DeleteClient(server, sock);
}

// Ties each accepted socket to the two callbacks above.
void onAccept(orb_http_server* server, void*, int sock, const char*, uint16_t)
{
    orb_http_server_AcceptClient(server, sock, onRequest, nullptr, onClose, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so the range check below also catches that and a
    // missing argument.
    int port = argc > 1 ? std::atoi(argv[1]) : 0;
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 2;
    }
    orb_box* box = orb_box_new();
    orb_http_server* server = orb_http_server_make();
    if (!box || !server || !orbx_http_server_attach(box, server, "127.0.0.1", static_cast<uint16_t>(port), onAccept, nullptr)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    // Output to a pipe or file is buffered, and the loop below would hold the line back from a
    // waiting script.
    std::fflush(stdout);
    orb_box_loop(box);
    orb_http_server_free(server);
    return 0;
}
