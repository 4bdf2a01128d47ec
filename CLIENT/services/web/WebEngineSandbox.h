#pragma once

#include <QString>

// What decides whether the web engine can keep its sandbox: the engine refuses to start sandboxed as root,
// and its sandbox needs user and PID namespaces a process without privileges may make.
struct WebEngineSandboxFacts {
    bool root = false;
    bool namespacesUsable = true;
    bool alreadyOff = false;
};

// Why the engine must run without its sandbox; empty when it keeps it (or it is off already).
QString WebEngineSandboxOffReason(const WebEngineSandboxFacts& facts);

// Before the engine's first start: switches its sandbox off, with a log line, where it would refuse to run
// and take the program down with it. Looks once per process.
void PrepareWebEngineSandbox();
