/*
 * Runs the channel icon manager against a local web site and checks what it fetches, saves, logs
 * and refuses; two further tests cover the reading of proxy settings. A channel test adds entries
 * whose icon address points at the site's port, starts the download and lets the event loop run
 * until the result is in. The count of live loop records taken in SetUp is the shared measure of
 * completion: a fetch is over when the count is back at that baseline. TearDown uses the same
 * measure to find records left behind.
 */
#include "ChannelIconManager.h"
#include "SystemHttpProxy.h"
#include "TestSupport.h"
#include "orb_box.h"
#include "orb_live.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The desktop's proxy is switched off for the test and put back afterwards.
class NoDesktopProxy {
public:
    // Both values are copied in the initialiser list, before the body removes the variables.
    NoDesktopProxy() : m_lower(qgetenv("http_proxy")), m_upper(qgetenv("HTTP_PROXY"))
    {
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    }
    ~NoDesktopProxy()
    {
        Restore("http_proxy", m_lower);
        Restore("HTTP_PROXY", m_upper);
    }

private:
    static void Restore(const char* name, const QByteArray& value)
    {
        // qgetenv gives an empty array for an unset variable, so an empty value is put back by
        // removing the name.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_lower;
    QByteArray m_upper;
};

class ChannelIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.started());
        // QFile::copy does not create folders, so the target folder has to exist first.
        QDir().mkpath(home.file(QStringLiteral("skins/TagIcon")));
        QFile::copy(QStringLiteral(VOR_BIN_DIR "/skins/TagIcon/assist_default.ico"),
                    home.file(QStringLiteral("skins/TagIcon/assist_default.ico")));
        ASSERT_EQ(orb_box_registry_Setup(), 1);
        // Taken after the registry is set up and before the manager exists, so later comparisons
        // count only what the test itself adds.
        baseline = orb_live_count();
        manager = std::make_unique<CChannelIconManager>();
        manager->SetIconHandler([this](ChannelEntry& entry) { shown.push_back(entry.number); });
    }
    void TearDown() override
    {
        // The manager goes first; the wait then gives its outstanding records up to ten seconds to
        // disappear before they count as a leak.
        manager.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return orb_live_count() == baseline; }, 10000))
            << "loop records left: " << orb_live_count() - baseline;
    }
    // The manager takes ownership of the entry, and the returned reference is what the tests
    // watch. A null iconPath leaves iconUrl as the entry was constructed.
    ChannelEntry& add(int number, const char* iconPath, const char* kind = "channel")
    {
        auto entry = std::make_unique<ChannelEntry>();
        std::strcpy(entry->kind, kind);
        entry->number = number;
        std::strcpy(entry->pageUrl, "http://www.vorlan.example/channel");
        if (iconPath)
            std::snprintf(entry->iconUrl, sizeof entry->iconUrl, "http://127.0.0.1:%u%s", site.port(), iconPath);
        return manager->AddEntry(std::move(entry));
    }
    QString iconFile(int number) const { return home.file(QStringLiteral("skins/TagIcon/channel_%1.ico").arg(number)); }
    // Waits until every started fetch has handed back its result.
    bool settled() { return QTest::qWaitFor([&] { return orb_live_count() == baseline; }, 10000); }
    // Collects request lines until readLine comes back empty, which is taken as the end.
    QList<QByteArray> requests()
    {
        QList<QByteArray> lines;
        for (QByteArray line = site.readLine(300); !line.isEmpty(); line = site.readLine(300))
            lines.push_back(line.trimmed());
        return lines;
    }

    // Members are built from top to bottom, so the temporary home and the cleared proxy variables
    // are in place before the site starts, and the site is still there when the manager is
    // destroyed.
    vortest::TempHome home;
    NoDesktopProxy noProxy;
    vortest::Fixture site{ QStringLiteral("web_site.py") };
    long baseline = 0;
    std::unique_ptr<CChannelIconManager> manager;
    std::vector<int> shown;
};

TEST_F(ChannelIconTest, TwoChannelsFetchTheirIconsOneThroughARedirect)
{
    ChannelEntry& direct = add(7, "/icon/40.ico");
    ChannelEntry& moved = add(8, "/moved/200.ico");
    manager->StartChannelIconDownload(direct);
    manager->StartChannelIconDownload(moved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 10000));
    EXPECT_EQ(direct.iconReady, 1);
    EXPECT_EQ(moved.iconReady, 1);
    EXPECT_FALSE(direct.icon.isNull());
    const QImage first(iconFile(7));
    const QImage second(iconFile(8));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // The number in the path is expected back as the red value, which tells the two files apart
    // and shows that the second one holds the picture from the redirect's target.
    EXPECT_EQ(qRed(first.pixel(5, 5)), 40);
    EXPECT_EQ(qRed(second.pixel(5, 5)), 200);
    EXPECT_TRUE(requests().contains("GET /icon/200.ico"));
}

TEST_F(ChannelIconTest, WithoutAnIconAddressTheDefaultStaysAndNothingIsAsked)
{
    ChannelEntry& entry = add(3, nullptr);
    manager->StartChannelIconDownload(entry);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(entry.iconReady, 0);
    EXPECT_TRUE(entry.icon.isNull());
    EXPECT_FALSE(manager->GetDefaultIcon().availableSizes().isEmpty()) << "the program's default tab icon";
}

TEST_F(ChannelIconTest, BadAnswersKeepTheDefaultIconAndAreLogged)
{
    struct Case {
        const char* path;
        const char* logged;
    };
    const Case cases[] = {
        { "/error/404", "answered 404" },
        { "/error/500", "answered 500" },
        { "/notanicon", "is not an icon" },
        { "/big", "failed" },
        { "/silent", "failed or timed out" },
        { "/nolocation", "without a usable web address" },
        { "/badlocation", "without a usable web address" },
        { "/loop/0", "more than 5 redirects" },
    };
    // Shortened so that the site's unanswered requests end well within the waits below.
    manager->SetRequestTimeout(300);
    int number = 100;
    for (const Case& c : cases) {
        vortest::LogCapture log;
        ChannelEntry& entry = add(number, c.path);
        // Preset to 1 so that the wait for 0 proves the failure path cleared it, not that it kept
        // its first value.
        entry.iconReady = 1;
        manager->StartChannelIconDownload(entry);
        ASSERT_TRUE(settled()) << c.path;
        ASSERT_TRUE(QTest::qWaitFor([&] { return entry.iconReady == 0; }, 5000)) << c.path;
        EXPECT_FALSE(QFile::exists(iconFile(number))) << c.path;
        // Each case has its own channel number, 100 to 107, so its log lines and icon file cannot
        // be mixed up with another's.
        const QStringList lines = log.lines(QStringLiteral("channel %1: ").arg(number));
        ASSERT_EQ(lines.size(), 1) << c.path;
        EXPECT_TRUE(lines.first().contains(QString::fromLatin1(c.logged))) << lines.first().toStdString();
        ++number;
    }
    EXPECT_TRUE(shown.empty());
    const QList<QByteArray> asked = requests();
    // The first request is /loop/0 and five redirects lead to /loop/5; /loop/6 would be the sixth.
    EXPECT_EQ(asked.count(QByteArray("GET /loop/5")), 1);
    EXPECT_EQ(asked.count(QByteArray("GET /loop/6")), 0) << "a loop of redirects ends after 5";
}

TEST_F(ChannelIconTest, OtherKindsWriteNoIconFile)
{
    ChannelEntry& entry = add(9, "/icon/10.ico", "mainad");
    manager->StartChannelIconDownload(entry);
    ASSERT_TRUE(settled());
    // Gives a late write time to appear before the file is checked to be absent.
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(iconFile(9)));
    EXPECT_EQ(entry.iconReady, 0);
}

TEST(SystemHttpProxyTest, ProxyListForms)
{
    struct Case {
        const char* list;
        int answer;
        const char* host;
        int port;
    };
    // An answer of 0 means host and port were found. A plain entry without port or host gives -2,
    // a matching http= entry without port -3, and an empty list -4. Scheme names match in either
    // case, and blanks around host and port are dropped.
    const Case cases[] = {
        { "http=proxy.a:8080 ftp=proxy.f:21", 0, "proxy.a", 8080 },
        { "FTP=proxy.f:21 HTTP=proxy.a:81", 0, "proxy.a", 81 },
        { "proxy.b:3128", 0, "proxy.b", 3128 },
        { " proxy.c : 99 ", 0, "proxy.c", 99 },
        { "proxy.b", -2, "", 0 },
        { ":3128", -2, "", 0 },
        { "http=proxy.a ftp=proxy.f:21", -3, "", 0 },
        { "", -4, "", 0 },
    };
    for (const Case& c : cases) {
        char host[64] = {};
        int port = 0;
        EXPECT_EQ(ParseProxyList(c.list, "http", host, sizeof host, &port), c.answer) << c.list;
        EXPECT_STREQ(host, c.host) << c.list;
        EXPECT_EQ(port, c.port) << c.list;
    }
}

TEST(SystemHttpProxyTest, DesktopSettingIsTheProxyVariable)
{
    // Clears both variables now and puts the old values back at the end, which also undoes the
    // qputenv below.
    NoDesktopProxy restore;
    char host[64] = {};
    int port = 0;
    EXPECT_EQ(GetSystemHttpProxy("http", host, sizeof host, &port), -4);
    // The variable holds a whole address, so the scheme and the closing slash have to be stripped
    // to get host and port.
    qputenv("http_proxy", "http://proxy.example:3128/");
    EXPECT_EQ(GetSystemHttpProxy("http", host, sizeof host, &port), 0);
    EXPECT_STREQ(host, "proxy.example");
    EXPECT_EQ(port, 3128);
}

} // namespace
