#pragma once

#include <string>

// The file name of a path or of a name a peer sent: what follows its last "/" or "\", without any
// "..": empty when nothing is left. Names sent to peers and names received from them go through it.
std::string BareFileName(const std::string& path);

// The bare name of a local path (UTF-8) as peers and relays read it (GBK); empty when nothing is left or
// GBK cannot carry it.
std::string PeerFileName(const std::string& path);
