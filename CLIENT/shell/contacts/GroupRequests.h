#pragma once

#include "ContactTreeHost.h"

// The group requests written on the main server connection.
IGroupRequests& ProtocolGroupRequests();
