#pragma once

#include "TestSupport.h"

#include <QList>
#include <QTest>

namespace webtest {

// The next request the local site reports ("GET <path>"), or empty after timeoutMs. The event loop runs
// meanwhile: the engine loads nothing while the test's thread only waits.
inline QByteArray NextRequest(vortest::Fixture& site, int timeoutMs = 20000)
{
    if (!QTest::qWaitFor([&] { return site.process().canReadLine(); }, timeoutMs))
        return {};
    return site.process().readLine().trimmed();
}

// Every request reported until the site has been quiet for a while.
inline QList<QByteArray> RequestsSoFar(vortest::Fixture& site)
{
    QList<QByteArray> lines;
    for (QByteArray line = NextRequest(site, 500); !line.isEmpty(); line = NextRequest(site, 500))
        lines.push_back(line);
    return lines;
}

} // namespace webtest
