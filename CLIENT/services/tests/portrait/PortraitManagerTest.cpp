/*
 * Checks which picture file a manager settles on, given the list of system heads, the records in
 * the user's store and the files that are really there. No host is set and nothing is sent. Each
 * test writes lists, files and records first and only then asks, comparing file names instead of
 * full paths.
 */
#include "PortraitManager.h"

#include "PortraitHomeTest.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kUid = 10001;

class PortraitManagerTest : public portraittest::PortraitHomeTest {
protected:
    // Four heads listed; the files of the given numbers exist.
    void ListHeads(const QByteArray& count, std::initializer_list<int> present)
    {
        // The count is passed as text so that a case can leave it empty.
        Write("UserHead/system_userhead.ini",
                  "[system_userhead]\r\ncount=" + count +
                      "\r\nportrait0=h0.bmp\r\nuserhead0=h0.bmp\r\nuserhead1=h1.bmp\r\nuserhead2=h2.bmp\r\nuserhead3=h3.bmp\r\n");
        for (int n : present)
            WritePicture(QStringLiteral("UserHead/h%1.bmp").arg(n));
    }
    void StoreRecord(const char* key, const char* record)
    {
        ASSERT_TRUE(SetTextParam(kUid, key, record));
    }
};

} // namespace

TEST_F(PortraitManagerTest, SystemHeadLookup)
{
    struct Case {
        const char* what;
        QByteArray count;
        std::initializer_list<int> present;
        int number;
        const char* expected; // file name, or "" for none
    };
    // When head 2 is wanted but only 1 and 3 exist, h1.bmp is taken, the lowest number present. A
    // refused or empty count gives no path at all, even where the wanted file exists.
    const Case cases[] = {
        {"the wanted head", "4", {0, 1, 2}, 2, "h2.bmp"},
        {"a missing file falls back to the first existing head", "4", {1, 3}, 2, "h1.bmp"},
        {"a number that is not listed", "4", {0}, 9, "h0.bmp"},
        {"no head file at all", "4", {}, 1, ""},
        {"a count of 20 is refused", "20", {0, 1, 2}, 2, ""},
        {"no count", "", {0}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Heads left from the case before would otherwise be found by the fallback.
        QDir(home.file("UserHead")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.file("UserHead")));
        ListHeads(c.count, c.present);
        const QString path = CPortraitManager::GetSystemHeadPath(c.number);
        if (*c.expected == '\0')
            EXPECT_TRUE(path.isEmpty()) << path.toStdString();
        else
            EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(c.expected));
    }
}

TEST_F(PortraitManagerTest, TheOwnPortraitFollowsTheStoredRecord)
{
    ListHeads("4", {0, 1, 2, 3});
    WritePicture("Users/10001/UserHead/UserImage/cat.jpg");
    // Image 1 is listed but has no file, which sends the last case back to head 0 and makes the
    // portrait count as not user-defined.
    Write("Users/10001/UserHead/UserImage/user_define_image.ini",
              "[user_define_image]\r\ncount=2\r\nuser_def0=cat.jpg\r\nuser_def1=gone.jpg\r\n");
    struct Case {
        const char* what;
        const char* record; // nullptr: none stored
        const char* file;
        bool userDefined;
    };
    const Case cases[] = {
        {"no record", nullptr, "h0.bmp", false},
        {"a system head", "POR -imgtype 'system' -imgno '3'\n", "h3.bmp", false},
        {"no image type", "POR -imgno '3'\n", "h0.bmp", false},
        {"an own image", "POR -imgtype 'user' -imgno '0'\n", "cat.jpg", true},
        {"an own image whose file is gone", "POR -imgtype 'user' -imgno '1'\n", "h0.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store lasts for the whole test, so an empty text has to replace the record of the
        // previous case.
        StoreRecord("portrait_login_10001", c.record ? c.record : "");
        CPortraitManager manager(kUid);
        manager.LoadOwnPortrait();
        EXPECT_EQ(QFileInfo(manager.OwnPortraitPath()).fileName(), QString::fromLatin1(c.file));
        EXPECT_EQ(manager.OwnIsUserDefined(), c.userDefined);
        if (c.userDefined) {
            EXPECT_EQ(manager.OwnImageFile(), QStringLiteral("cat.jpg"));
            EXPECT_GT(manager.OwnImageSize(), 0);
            // A date such as 2026-01-02 03:04:05 has 19 characters.
            EXPECT_EQ(manager.OwnImageDate().size(), 19);
        }
    }
}

TEST_F(PortraitManagerTest, AContactShowsItsCopyOrItsSystemHead)
{
    ListHeads("4", {0, 1, 2, 3});
    WritePicture("Users/10001/UserHead/20001.gif");
    // The size 9 is smaller than any PNG file, yet the copy is still shown: the lookup does not
    // hold the file against the recorded size.
    StoreRecord("portrait_contact_20001", "POR -imgtype 'user' -imgno '0' -imgdate '2009-01-01 10:00:00' -filesize '9'\n");
    StoreRecord("portrait_contact_20002", "POR -imgtype 'system' -imgno '2'\n");
    StoreRecord("portrait_contact_20003", "POR -imgtype 'user' -imgno '0'\n");
    const CPortraitManager manager(kUid);
    EXPECT_EQ(QFileInfo(manager.GetContactPortrait(20001)).fileName(), QStringLiteral("20001.gif"));
    EXPECT_EQ(QFileInfo(manager.GetContactPortrait(20002)).fileName(), QStringLiteral("h2.bmp"));
    // A contact recorded with an own image gets no path until its copy is there, while one without
    // a record, such as 20004, gets head 0.
    EXPECT_TRUE(manager.GetContactPortrait(20003).isEmpty()) << "no copy has come yet";
    EXPECT_EQ(QFileInfo(manager.GetContactPortrait(20004)).fileName(), QStringLiteral("h0.bmp"));
}
