/*
 * Tests that the lines a login exchanges with the server reach a debug viewer as copy-data
 * messages, with the password masked, and that tracing is on only while both a viewer and the main
 * window exist. The viewer runs on its own thread and collects lines under a mutex, while the test
 * thread runs the main window against a local server script and polls for the lines.
 */
#include "CopyData.h"
#include "DebugTrace.h"
#include "GbkText.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"
#include "PrivateTempFolder.h"
#include "ServerTrace.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace shelltest;

namespace {

// The debug viewer on a thread of its own, as its own program would be: the traces come from this thread
// and wait for its answers.
class ViewerThread : public QThread {
public:
    struct Line {
        DWORD code;
        QByteArray text;
    };

    // A QThread must not be destroyed while it runs. quit ends the event loop started in run, and
    // wait lasts until run has returned.
    ~ViewerThread() override
    {
        quit();
        wait();
    }

    // Waits until run has reported its result: 0 is undecided, 1 is listening and -1 is failed.
    // Both outcomes end the wait, but only 1 counts as success.
    bool Start()
    {
        start();
        return vortest::WaitFor([&] { return m_ready.load() != 0; }) && m_ready.load() > 0;
    }

    // Returns a copy, so the caller can go through the lines while new ones arrive.
    std::vector<Line> Lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    bool Has(DWORD code, const QByteArray& part)
    {
        const std::vector<Line> lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const Line& line) { return line.code == code && line.text.contains(part); });
    }

protected:
    void run() override
    {
        // The receiver is created inside run so that it belongs to the viewer thread, whose event
        // loop can answer while the test thread waits.
        CCopyDataReceiver viewer([this](DWORD code, const QByteArray& text) {
            QMutexLocker lock(&m_mutex);
            m_lines.push_back({code, text});
            return LRESULT{1};
        });
        const bool listening = viewer.Listen(QString::fromUtf8(kDebugWindowTitle));
        m_ready = listening ? 1 : -1;
        if (listening)
            exec();
    }

private:
    std::atomic<int> m_ready{0};
    QMutex m_mutex;
    std::vector<Line> m_lines;
};

class ServerTraceViewerTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallTraceHandler();
    }

    vortest::PrivateTempFolder m_sockets;
};

} // namespace

TEST_F(ServerTraceViewerTest, ALoginsConnectLineAndMessagesReachTheViewerWithoutThePassword)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ViewerThread viewer;
    ASSERT_TRUE(viewer.Start());
    CMainDlg& main = MakeWindow();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([&] { return main.m_bLoginDone == 1; }));
    // The group line carries the uid 10001, so it comes after the login. The lines checked below
    // are earlier ones and need no waiting of their own.
    ASSERT_TRUE(WaitFor([&] { return viewer.Has(2, "login_uid=[10001],GRP "); }));

    const QByteArray connectLine = QByteArray::fromStdString(
        QStringToGbk(QStringLiteral("login_uid=[0],连接服务器IP=[127.0.0.1],port=[%1]。").arg(server.port())));
    EXPECT_TRUE(viewer.Has(3, connectLine));
    EXPECT_TRUE(viewer.Has(2, "login_uid=[0],PRO "));
    EXPECT_TRUE(viewer.Has(2, "LOG -tid 'log_012' -uid '10001'"));
    EXPECT_TRUE(viewer.Has(2, "-passwd '******'"));
    EXPECT_TRUE(viewer.Has(3, "login_uid=[0],PRO "));
    EXPECT_TRUE(viewer.Has(3, "ACK -tid 'log_012'"));
    // The masked field alone would not rule out a second copy, so the collected lines are all
    // searched for the password.
    for (const ViewerThread::Line& line : viewer.Lines())
        EXPECT_FALSE(line.text.contains("secret")) << line.text.constData();
}

TEST_F(ServerTraceViewerTest, TheMainWindowRoutesTheTraceOnlyWhileAViewerListens)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    MakeWindow();
    EXPECT_FALSE(ServerTraceEnabled()) << "no viewer, nothing is formatted";
    LoginThroughPanel(dlg(), server.port());
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1; }));
    {
        ViewerThread late;
        ASSERT_TRUE(late.Start());
        EXPECT_TRUE(ServerTraceEnabled()) << "a viewer that opens later gets the lines from then on";
        // The viewer is still listening here, so tracing can only have stopped because the main
        // window is gone.
        m_dlg.reset();
        EXPECT_FALSE(ServerTraceEnabled()) << "the route ends with the main window";
    }
}
