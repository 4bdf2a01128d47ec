/*
 * Checks when the offer to back up the message history shows. A real CNoticeController runs over
 * fakes, and a record file of a chosen size is its input. The zero-interval timer fires while the
 * dialog is open, counts it, asks for the backup again and closes it, so the counters are already
 * set when OpenHistoryBackup returns.
 */
#include "HistoryBackupDlg.h"
#include "NarrowFakes.h"
#include "NoticeController.h"
#include "SettingsTestSupport.h"
#include "UserLists.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

using namespace narrowfakes;

namespace {

constexpr std::uint32_t kNoticeOwnerUid = 10001;

class NoticeControllerTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        g_dwLoginUid = kNoticeOwnerUid;
        users.SetLoginUid(kNoticeOwnerUid);
        // Each backup dialog that shows is counted and closed; while it is open the backup is asked for again.
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CHistoryBackupDlg*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                ++offers;
                // Has to come before reject(), since the second request must meet a dialog that is
                // still open.
                askedWhileOpen = notices.OpenHistoryBackup();
                dialog->reject();
            }
        });
        closer.start();
    }

    void WriteRecordFile(qint64 size) const
    {
        // The folder carries the number of kNoticeOwnerUid, so the two change together.
        ASSERT_TRUE(QDir().mkpath(m_home.path() + "/Users/10001"));
        QFile file(m_home.path() + "/Users/10001/umsg.dat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    CUserLists users;
    FakeMessageWindows windows;
    FakeWaitingItems waiting;
    RecordingPopup popup;
    bool mainGone = false;
    // Built from the members above, so it has to stay declared after them; the lambda reads
    // mainGone at each call, which lets a test flip it later.
    CNoticeController notices{users, windows, waiting, popup, [this] { return mainGone; }, {}};
    QTimer closer;
    int offers = 0;
    // -1 is neither of the answers expected here, so it would show that no dialog was met.
    BOOL askedWhileOpen = -1;
};

} // namespace

TEST_F(NoticeControllerTest, TheBackupIsOfferedOnceTheRecordFileIsLargeAndNotInsideAClosingChatWindow)
{
    EXPECT_EQ(notices.OpenHistoryBackup(), 0) << "no record file";
    // One byte short of the threshold the call still returns 1, so that result alone does not mean
    // a dialog showed.
    WriteRecordFile(kHistoryBackupThreshold - 1);
    EXPECT_EQ(notices.OpenHistoryBackup(), 1);
    EXPECT_EQ(offers, 0);

    WriteRecordFile(kHistoryBackupThreshold);
    EXPECT_EQ(notices.OpenHistoryBackup(), 1);
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(askedWhileOpen, 1) << "asked again while it is open, no second one shows";
    EXPECT_EQ(notices.HistoryBackupWindow(), nullptr);

    // A chat window that closes asks once it is gone, unless the main window goes or no messages are kept.
    const struct {
        int saveMessages;
        bool goneAtClose;
        bool goneLater;
        int offered;
    } cases[] = {
        {1, false, false, 1},
        {0, false, false, 0},
        {1, true, true, 0},
        {1, false, true, 0},
    };
    for (const auto& c : cases) {
        g_Settings.bSaveMessages = c.saveMessages;
        mainGone = c.goneAtClose;
        offers = 0;
        notices.OnChatWindowClosed();
        EXPECT_EQ(offers, 0) << "never inside the closing window";
        mainGone = c.goneLater;
        // Delivers what the closing window left posted. The fourth case closes with the main
        // window alive, loses it before this line and gets no offer.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(offers, c.offered) << c.saveMessages << c.goneAtClose << c.goneLater;
    }
}
