// The acknowledgement and refusal dispatch by the tid of the answered request: the rows that reach a window
// or a library, the tids that reach nothing, and the refusal that ends the program whatever it answers.

#include "AddFriendNoticeDlg.h"
#include "MainWindowTestSupport.h"
#include "NoticeController.h"
#include "SearchController.h"
#include "SearchSheet.h"
#include "WaitingItem.h"

using namespace shelltest;

namespace {

// Each test hands an acknowledgement or refusal record straight to the main window's message
// handler, with no server behind it. The effects are then read from the window's lists, the
// notices, the fake group library, the prompter and g_bQuitting. SetUp leaves a window already
// signed in as 10001, so a test can begin with an answer.
class AnswerTableTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        MakeWindow();
        g_dwLoginUid = 10001;
        dlg().SetLoginUid(10001);
        InitUserStore(10001);
    }

    // SendMessage returns after the window has handled the record, so a record on the stack is
    // enough and its effects can be checked on the next line.
    LRESULT Ack(const char* tid)
    {
        LoginAckRecord record;
        SetRecordText(record.tid, tid);
        return SendMessage(dlg().GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_LOGIN_ACK, reinterpret_cast<LPARAM>(&record));
    }

    LRESULT Nak(const char* tid, int error)
    {
        LoginNakRecord record;
        SetRecordText(record.tid, tid);
        record.error = error;
        return SendMessage(dlg().GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_LOGIN_NAK, reinterpret_cast<LPARAM>(&record));
    }

    void AddSearchRow(std::uint32_t uid)
    {
        auto row = std::make_unique<UserRecord>();
        row->uid = uid;
        dlg().m_listSearchResults.push_back(std::move(row));
    }
};

} // namespace

TEST_F(AnswerTableTest, TidsOfNoRowOrTooShortForTheirRowChangeNothing)
{
    const char* ignored[] = {"aut_res00012345", "add", "add_qr", "snd_b", "swh_FEX_", "zzz", "", "TAG_channel"};
    for (const char* tid : ignored) {
        SCOPED_TRACE(tid);
        Ack(tid);
        // Error 3 keeps the refusal ordinary; 22 would set g_bQuitting for any of these tids.
        Nak(tid, 3);
    }
    EXPECT_TRUE(dlg().m_listContacts.empty());
    EXPECT_TRUE(dlg().Notices().Windows().empty()) << "a refused add with no uid in it opens no notice";
    EXPECT_TRUE(groups.answers.empty());
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_EQ(g_bQuitting, 0);
}

TEST_F(AnswerTableTest, GroupAnswersGoToTheLibraryWithTheirError)
{
    Ack("CLT_17");
    Nak("CLT_18", 803);
    EXPECT_EQ(groups.answers, (std::vector<std::string>{"ack CLT_17", "nak CLT_18 803"}));
}

TEST_F(AnswerTableTest, RefusalTwentyTwoEndsTheProgramWhateverItAnswers)
{
    for (const char* tid : {"msg_00010002_00001", "CLT_1", "nothing"}) {
        SCOPED_TRACE(tid);
        // Cleared on each pass, or the 1 left by the first tid would satisfy the check for the
        // others.
        g_bQuitting = 0;
        Nak(tid, 22);
        EXPECT_EQ(g_bQuitting, 1);
        EXPECT_TRUE(groups.answers.empty()) << "the row of the tid is not asked";
    }
}

TEST_F(AnswerTableTest, ARequestSentOnShowsInTheNoticeWindowOfItsUser)
{
    CAddFriendNoticeDlg* notice = dlg().Notices().OpenAddFriendNotice(WAITING_KIND_AUTH_ASKED, 40001, "");
    ASSERT_NE(notice, nullptr);
    const QString before = notice->MessageText();
    // The last eight digits are the uid padded with zeros: 00040001 is 40001, the user of the
    // notice opened above.
    Ack("snd_bak00040001");
    EXPECT_NE(notice->MessageText(), before);
    // A refused "snd" is no row's business.
    const QString shown = notice->MessageText();
    Nak("snd_bak00040001", 5);
    EXPECT_EQ(notice->MessageText(), shown);
}

TEST_F(AnswerTableTest, AQueryAnswerOfAnOlderSerialEmptiesTheResultsFirst)
{
    CSearchSheet* sheet = dlg().Search().OpenSearchSheet();
    ASSERT_NE(sheet, nullptr);
    // Brings the sheet's serial to 8, so that 8 is the current query and 7 an older one.
    while (sheet->QuerySerial() < 8)
        sheet->SendQuery();
    AddSearchRow(20001);
    Ack("qry_0000000008");
    EXPECT_EQ(dlg().m_listSearchResults.size(), 1u);
    Ack("qry_0000000007");
    EXPECT_TRUE(dlg().m_listSearchResults.empty());
    AddSearchRow(20002);
    // Serial 8 is current and its acknowledgement kept the rows above, so here it is the refusal
    // that empties them.
    Nak("qry_0000000008", 1);
    EXPECT_TRUE(dlg().m_listSearchResults.empty()) << "a refused query shows no rows";
}
