#pragma once

#include <QtGlobal>

namespace vortest {

// A TCP port on 127.0.0.1 where nothing listens, for the rest of the program's run: a socket is bound to it and
// never listens, so every connect is refused and no other program can take the port meanwhile.
quint16 RefusingPort();

} // namespace vortest
