#pragma once

// A relayed "dtrans" control message as the receiving main window gets it from the server, for the
// tests that pass one side's messages to the other without a server.

#include "DirectTransferSession.h"
#include "ServerEvents.h"

#include <cstdio>
#include <string>

namespace transfertest {

template <std::size_t N>
void Put(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

inline DirectTransferRecord ToRecord(const DirectTransferMessage& m)
{
    DirectTransferRecord record;
    record.src = m.own;
    record.dst = m.peer;
    Put(record.cmd, "dtrans");
    Put(record.tid, m.kind + "-dts-" + std::to_string(m.peer));
    Put(record.subcmd, m.subcmd);
    Put(record.step, m.step);
    Put(record.result, m.result);
    Put(record.random, m.random);
    Put(record.ip, m.ip);
    record.port = m.port;
    record.beginpos = m.beginpos;
    record.filesn = m.filesn;
    record.length = m.length;
    record.type = m.type;
    return record;
}

} // namespace transfertest
