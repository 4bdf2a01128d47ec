/*
 * Tests the library from two sides. The first group loads the built shared library at run time,
 * calls it through function pointers and finds its windows by object name among the application's
 * top-level widgets. The fixture tests call the para:: functions directly and look at the viewer
 * list and the settings sheet. Closing hides a window at once but deletes it later, and remark
 * results are posted, so several checks hold only after events have been processed.
 */
#include "ParaListBox.h"
#include "ParaState.h"
#include "PersonalSettingsRecord.h"
#include "PersonalSettingsSheet.h"
#include "PersonalTestSupport.h"
#include "ContactRemarkPage.h"
#include "UserInfoViewerDlg.h"
#include "VorparaBinding.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>

using namespace paratest;

namespace {

const std::string kLibrary = std::string(VOR_BIN_DIR) + "/" + kVorparaLibraryFile;

// Counts only visible windows, because a closed one stays among the top-level widgets until its
// deferred deletion runs.
int VisibleWindowsNamed(const QString& name)
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == name && widget->isVisible();
    return count;
}

// Deferred deletions are sent explicitly because processEvents does not deliver them when no event
// loop is running, as in a test body. The null receiver means the objects of the whole thread.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST(VorparaLibraryTest, LoadsByFileNameAndBindsTheElevenExports)
{
    CVorparaLibrary library;
    // A failed load has to stop the test here, since the calls below go through the bound
    // pointers.
    ASSERT_TRUE(library.Load(kLibrary));
    EXPECT_EQ(library.pfnParaStubOrd1(), 1);
    EXPECT_EQ(library.pfnParaStubOrd5(), 0);
    EXPECT_EQ(library.pfnParaStubOrd9(), 1);
    // These eight entries and the three stubs called above make the eleven exports. The casts to
    // void* let functions of different types share one list for the null check.
    for (void* entry : {reinterpret_cast<void*>(library.pfnCloseAllParaWindows),
                        reinterpret_cast<void*>(library.pfnAddCustomFace), reinterpret_cast<void*>(library.pfnPickFace),
                        reinterpret_cast<void*>(library.pfnNotifyRemarkResult),
                        reinterpret_cast<void*>(library.pfnPassToUserInfoViewer),
                        reinterpret_cast<void*>(library.pfnDestroySettingsWindow),
                        reinterpret_cast<void*>(library.pfnShowPersonalSettings),
                        reinterpret_cast<void*>(library.pfnShowUserInfoViewer)})
        EXPECT_NE(entry, nullptr);

    vortest::TempHome home;
    // -1 is a marker: finding it unchanged after the call shows that the picker wrote no index.
    std::int32_t index = -1;
    const ParaRect button{10, 10, 30, 30};
    EXPECT_EQ(library.pfnPickFace(0, &index, nullptr, kUid, button), kPickFaceNothing)
        << "without a buffer the picker ends by itself";
    EXPECT_EQ(index, -1);

    UserInfoBlock block;
    block.uid = 777;
    EXPECT_EQ(library.pfnShowUserInfoViewer(777, &block, nullptr, 0, 0), 1);
    // A second call for the same user also returns 1, even with no block and another first tab,
    // but must not open a second window.
    EXPECT_EQ(library.pfnShowUserInfoViewer(777, nullptr, nullptr, 0, 1), 1);
    EXPECT_EQ(VisibleWindowsNamed(QStringLiteral("userInfoViewer")), 1);
    library.pfnCloseAllParaWindows();
    library.pfnDestroySettingsWindow();
    // The library closes its windows with deletion still to come, so the events are run before the
    // test ends.
    Settle();
    EXPECT_EQ(VisibleWindowsNamed(QStringLiteral("userInfoViewer")), 0);
}

TEST(VorparaLibraryTest, ALibraryWithoutTheExportsIsNotBound)
{
    CVorparaLibrary library;
    // A failed Load must leave nothing half bound: the object reports itself as not loaded and the
    // pointer checked here is null.
    EXPECT_FALSE(library.Load(std::string(VOR_BIN_DIR) + "/libVorUpdater.so"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.pfnPickFace, nullptr);
    EXPECT_FALSE(library.Load(std::string(VOR_BIN_DIR) + "/no-such-library.so"));
}

TEST(VorparaLibraryTest, TheProcessBindingLoadsOnceFromTheGivenPath)
{
    // ParaLibrary() takes no path, so the path has to be set before the first call. The second
    // call must return the same object rather than load again.
    SetParaLibraryPath(kLibrary);
    CVorparaLibrary* library = ParaLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(ParaLibrary(), library);
    EXPECT_EQ(library->pfnParaStubOrd1(), 1);
    library->pfnShowUserInfoViewer(888, nullptr, nullptr, 0, 0);
    EXPECT_EQ(VisibleWindowsNamed(QStringLiteral("userInfoViewer")), 1);
    CloseParaLibraryWindows();
    Settle();
    EXPECT_EQ(VisibleWindowsNamed(QStringLiteral("userInfoViewer")), 0) << "what the host calls when it closes";
}

namespace {

class UserInfoViewerTest : public ParaTest {};

} // namespace

TEST_F(UserInfoViewerTest, OneViewerPerUserKeepsTheBlocksItWasOpenedWith)
{
    UserInfoBlock block;
    block.uid = 20001;
    std::strcpy(block.nick, "first");
    ContactRemarkRecord remark;
    std::strcpy(remark.name, "remark");
    // 5 is no real window here, just a recognisable host value that the viewer should hand back
    // from Host().
    EXPECT_EQ(para::ShowUserInfoViewer(20001, &block, &remark, 5, 1), 1);
    // Reusing the caller's block with another nick also shows that the viewer holds its own copy
    // and not a pointer to this one.
    std::strcpy(block.nick, "second");
    EXPECT_EQ(para::ShowUserInfoViewer(20001, &block, nullptr, 5, 0), 1);
    ASSERT_EQ(ViewerList().size(), 1u);
    const CUserInfoViewerDlg& viewer = *FindUserInfoViewer(20001)->viewer;
    EXPECT_STREQ(viewer.UserBlock().nick, "first") << "the second call does not replace the copies";
    EXPECT_STREQ(viewer.Remark().name, "remark");
    EXPECT_EQ(viewer.FirstTab(), 1);
    EXPECT_EQ(viewer.Host(), 5u);

    para::PassToUserInfoViewer(20001, &block);
    EXPECT_STREQ(viewer.UserBlock().nick, "second") << "fresh details replace them";
    // No viewer is open for 20002, and the call only has to return without one.
    para::PassToUserInfoViewer(20002, &block);

    EXPECT_EQ(para::ShowUserInfoViewer(20003, nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(FindUserInfoViewer(20003)->viewer->UserBlock().nick[0], '\0') << "no block: zeroed";
}

TEST_F(UserInfoViewerTest, RemarkResultsArePostedToTheViewerAndTakenOnlyWhileAChangeWaits)
{
    para::ShowUserInfoViewer(20001, nullptr, nullptr, 0, 0);
    // This result is posted while no change is waiting, so processing it must not bring up a
    // prompt.
    EXPECT_EQ(para::NotifyRemarkResult(20001, 7), 1);
    EXPECT_EQ(para::NotifyRemarkResult(20009, 1), 1) << "no viewer: nothing";
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_prompter.Questions().empty()) << "no change was waiting";

    CUserInfoViewerDlg& viewer = *FindUserInfoViewer(20001)->viewer;
    viewer.RemarkPage()->Edit(0)->setText(QStringLiteral("x"));
    // setText does not emit textEdited, so the page reports no edit and the button stays disabled.
    // It is enabled by hand because click() does nothing on a disabled button.
    viewer.ModifyButton()->setEnabled(true);
    viewer.ModifyButton()->click();
    EXPECT_EQ(para::NotifyRemarkResult(20001, 7), 1);
    EXPECT_TRUE(m_prompter.Questions().empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("修改备注信息成功!")) << "any non-zero flag is success";
    EXPECT_EQ(m_prompter.Questions()[0].caption, QStringLiteral("提示"));

    // The first answer ended the wait, so a new change has to be sent before a failure can be
    // reported.
    viewer.ModifyButton()->setEnabled(true);
    viewer.ModifyButton()->click();
    para::NotifyRemarkResult(20001, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_prompter.Questions().size(), 2u);
    EXPECT_EQ(m_prompter.Questions()[1].text, QStringLiteral("修改备注信息失败!"));
}

TEST_F(UserInfoViewerTest, DestroyingTheSettingsWindowClosesEveryViewer)
{
    for (std::uint32_t uid : {20001u, 20002u, 20003u})
        para::ShowUserInfoViewer(uid, nullptr, nullptr, 0, 0);
    PersonalSettingsRecord record;
    // The third argument is the page row the sheet opens on, as the row check below shows.
    para::ShowPersonalSettings(&record, 0, 2, 9);
    ASSERT_NE(OpenSettingsSheet(), nullptr);
    EXPECT_EQ(OpenSettingsSheet()->PageList()->currentRow(), 2);
    para::DestroySettingsWindow();
    // The sheet and the viewer list must be empty before any events run; only the deletion of the
    // windows waits for Settle().
    EXPECT_EQ(OpenSettingsSheet(), nullptr);
    EXPECT_TRUE(ViewerList().empty());
    Settle();
    EXPECT_EQ(VisibleWindowsNamed(QStringLiteral("userInfoViewer")), 0);
    para::ShowUserInfoViewer(20002, nullptr, nullptr, 0, 0);
    EXPECT_EQ(ViewerList().size(), 1u) << "a new viewer for a user seen before";
}

TEST_F(UserInfoViewerTest, AViewerClosedByTheUserLeavesTheList)
{
    para::ShowUserInfoViewer(20001, nullptr, nullptr, 0, 0);
    para::ShowUserInfoViewer(20002, nullptr, nullptr, 0, 0);
    FindUserInfoViewer(20001)->viewer->close();
    // The list is read straight after close() with no events run, so the entry has to go during
    // the close itself, not at the later deletion.
    ASSERT_EQ(ViewerList().size(), 1u);
    EXPECT_EQ(ViewerList()[0].uid, 20002u);
    PersonalSettingsRecord record;
    para::ShowPersonalSettings(&record, 0, 0, 0);
    CPersonalSettingsSheet* sheet = OpenSettingsSheet();
    para::ShowPersonalSettings(&record, 0, 0, 0);
    EXPECT_EQ(OpenSettingsSheet(), sheet) << "one sheet";
    sheet->close();
    EXPECT_EQ(OpenSettingsSheet(), nullptr);
}
