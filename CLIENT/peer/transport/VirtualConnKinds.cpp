/*
 * Each kind fixes its header length and ring sizes at construction, and a listener gets
 * connections for its accepted peers with those same sizes.
 */
#include "VirtualConnKinds.h"

CVorlanVirtualTcp::CVorlanVirtualTcp() : CVorlanVirtualConn(VIR_CONN_KIND_TCP, 12, 10, 64, "CVorlanVirtualTcp") {}

std::shared_ptr<CVorlanVirtualConn> CVorlanVirtualTcp::MakeSibling() const
{
    return std::make_shared<CVorlanVirtualTcp>();
}

CVorlanVirtualUdp::CVorlanVirtualUdp() : CVorlanVirtualConn(VIR_CONN_KIND_UDP, 4, 5, 5, "CVorlanVirtualUdp") {}

std::shared_ptr<CVorlanVirtualConn> CVorlanVirtualUdp::MakeSibling() const
{
    return std::make_shared<CVorlanVirtualUdp>();
}
