/*
 * Checks how call windows and the call controller work together, using a fake window list in place
 * of the main window. A viewer opened from call text is answered, which opens a compose window and
 * closes the viewer. The fake records each window listed and each one forgotten, and the test
 * compares those lists before and after the main window is gone.
 */
#include "CallController.h"
#include "CallNewDlg.h"
#include "CallRecord.h"
#include "CallRecvDlg.h"
#include "CommandMessage.h"
#include "ContactTreeHost.h"
#include "NarrowFakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using namespace narrowfakes;

namespace {

constexpr std::uint32_t kViewedCaller = 10002;

// Builds the text of an HTML call from the given uid, field by field, in the form the viewer takes
// apart again.
std::string ViewedCallFrom(std::uint32_t src)
{
    char text[kCallRecordSize];
    CommandMessageBegin(text, sizeof text, "CAL");
    const std::pair<const char*, std::string> fields[] = {
        {"tid", "cal_00000001"},
        {"type", "html"},
        {"src", std::to_string(src)},
        {"dst", "10001"},
        {"timenow", "20261214093005"},
        {"request", "go"},
        {"callid", "0123456789ABCDEF012"},
        {"subject", "hello"},
        {"content", "hi"},
    };
    for (const auto& [key, value] : fields)
        CommandMessageAddField(text, sizeof text, key, value.c_str());
    return text;
}

class CallControllerTest : public ::testing::Test {
protected:
    CallControllerTest()
    {
        auto caller = std::make_unique<UserRecord>();
        caller->uid = kViewedCaller;
        SetRecordText(caller->nick, "alice");
        contacts.m_listContacts.push_back(std::move(caller));
    }
    // No event loop runs here, so windows that closed with a deferred delete are freed by hand.
    // This happens while the controller and the fakes still exist, since members are destroyed
    // after the destructor's body.
    ~CallControllerTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CCallRecvDlg* OpenViewer()
    {
        return qobject_cast<CCallRecvDlg*>(
            calls.OpenMsgViewer(ViewedCallFrom(kViewedCaller).c_str(), kCallViewReceived));
    }

    CContactTreeHost contacts;
    FakeMessageWindows windows;
    QWidget window;
    // Built from the members above, so it has to stay below them: it is then constructed last and
    // destroyed first.
    CCallController calls{contacts, windows, window, {[] { return 0; }, [](bool) {}, [] { return true; }}};
};

} // namespace

TEST_F(CallControllerTest, CallWindowsReachTheControllerWhileTheMainWindowIsThereAndNothingAfter)
{
    const std::uint32_t viewerKey = FakeMessageWindows::kBases[1];
    const std::uint32_t composeKey = FakeMessageWindows::kBases[0];
    CCallRecvDlg* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_PARTY).text(), QStringLiteral("alice")) << "the caller by the lists";
    viewer->OnAnswer();
    ASSERT_EQ(windows.listed.size(), 2u);
    EXPECT_EQ(windows.listed[0].first, viewerKey);
    EXPECT_EQ(windows.listed[1].first, composeKey);
    auto* compose = qobject_cast<CCallNewDlg*>(windows.listed[1].second);
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->Recipients().text(), QString::number(kViewedCaller));
    EXPECT_EQ(windows.forgotten, (std::vector<std::uint32_t>{viewerKey})) << "the answered viewer closed";

    // Once the main window is gone an answer opens nothing and a closing window has no list to leave.
    CCallRecvDlg* late = OpenViewer();
    ASSERT_NE(late, nullptr);
    // Dropping the holder stands for the end of the main window, while the compose window and the
    // late viewer are still open.
    windows.holder.reset();
    late->OnAnswer();
    compose->close();
    // The three are the first viewer, the compose window and the late viewer. Answering adds no
    // fourth, and closing adds nothing to the forgotten list.
    EXPECT_EQ(windows.listed.size(), 3u);
    EXPECT_EQ(windows.forgotten.size(), 1u);
}
