#pragma once

#include "VirtualConn.h"

// The two kinds of virtual connection: the same behaviour in different sizes. Every caller in the
// program makes kind 2.

// Kind 1: 12-byte header, 10 send slots, 64 receive slots. Made by the manager it is passive; only
// the connections its listeners accept are active.
class CVorlanVirtualTcp final : public CVorlanVirtualConn {
public:
    CVorlanVirtualTcp();

private:
    std::shared_ptr<CVorlanVirtualConn> MakeSibling() const override;
};

// Kind 2: 4-byte header, 5 send slots, 5 receive slots.
class CVorlanVirtualUdp final : public CVorlanVirtualConn {
public:
    CVorlanVirtualUdp();

private:
    std::shared_ptr<CVorlanVirtualConn> MakeSibling() const override;
};
