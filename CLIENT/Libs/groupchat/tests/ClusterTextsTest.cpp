/*
 * Covers the helpers that turn server texts into records, copy records and packets, split group
 * codes, count online members, find local pictures and draw. They are called directly, with no
 * manager running, on records built inside the tests. Fields are often filled beforehand, so that
 * a value a helper should leave alone can be told from one it writes. Only the picture search
 * needs a fixture, which lays out a user's folders in a temporary home.
 */
#include "GroupTestSupport.h"

#include "ClusterImageList.h"
#include "ClusterOnlineCount.h"
#include "ClusterTexts.h"
#include "ContactRemarkText.h"
#include "GroupCode.h"
#include "PresenceStatus.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <filesystem>

using namespace grouptest;

namespace {

// A record whose fields all hold something, so that fields a reader leaves alone show.
UserRecord FilledRecord()
{
    UserRecord record;
    record.uid = 1;
    SetRecordText(record.nick, "old nick");
    // Differs from the "logout" that a successful read writes, so the status shows whether the
    // record was touched.
    SetRecordText(record.status, "online");
    SetRecordText(record.city, "old city");
    SetRecordText(record.homepage, "old page");
    record.blood = 3;
    record.portrait = 9;
    return record;
}

} // namespace

TEST(ParseUserInfoText, AnswersByTheFieldsTheTextCarries)
{
    struct Case {
        const char* text;
        // 1 when the text has a "uid"; without one the answer is 0 and the record keeps its old
        // values, even if other fields such as "nick" are present.
        int result;
        std::uint32_t uid;
        const char* nick;
        const char* homepage;
        const char* city;
        int blood;
        int portrait;
    };
    // In the second row homepage ends up as "p": a "power" field takes the place of "homepage". In
    // the fourth, 'abc' and 'x' are no numbers, so portrait and blood turn from 9 and 3 into 0. A
    // missing portrait keeps its 9, while a missing blood is reset to 0.
    const Case cases[] = {
        // Only "uid": the nick becomes the uid, the blood type 0, everything else stays.
        {"INF -uid '20001'\n", 1, 20001, "20001", "old page", "old city", 0, 9},
        {"INF -uid '20001' -homepage 'h' -power 'p'\n", 1, 20001, "20001", "p", "old city", 0, 9},
        {"INF -uid '20001' -homepage 'h' -nick 'N' -blood '2'\n", 1, 20001, "N", "h", "old city", 2, 9},
        {"INF -uid '20001' -portrait 'abc' -blood 'x' -city 'C'\n", 1, 20001, "20001", "old page", "C", 0, 0},
        {"INF -nick 'N'\n", 0, 1, "old nick", "old page", "old city", 3, 9},
    };
    for (const Case& c : cases) {
        UserRecord record = FilledRecord();
        EXPECT_EQ(ParseUserInfoText(c.text, &record), c.result) << c.text;
        EXPECT_EQ(record.uid, c.uid) << c.text;
        EXPECT_STREQ(record.nick, c.nick) << c.text;
        EXPECT_STREQ(record.homepage, c.homepage) << c.text;
        EXPECT_STREQ(record.city, c.city) << c.text;
        EXPECT_EQ(record.blood, c.blood) << c.text;
        EXPECT_EQ(record.portrait, c.portrait) << c.text;
        // A successful read sets the status to "logout" although no text here carries a status.
        EXPECT_STREQ(record.status, c.result ? "logout" : "online") << c.text;
    }
    EXPECT_EQ(ParseUserInfoText("INF -uid '1'\n", nullptr), 0);
}

TEST(ParseUserInfoText, CutsLongTextsWithoutSplittingACharacter)
{
    // 40 two-byte characters for a 33-byte account name: 16 whole characters go in.
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "\xD6\xD0";
    UserRecord record;
    // The field behind the overlong name must still be read; "UClass" is stored as company.
    const std::string text = "INF -uid '5' -name '" + name + "' -UClass 'Co'\n";
    ASSERT_EQ(ParseUserInfoText(text.c_str(), &record), 1);
    // 33 bytes less the terminator leave 32, which is 16 characters of two bytes each.
    EXPECT_EQ(std::strlen(record.name), 32u);
    EXPECT_EQ(std::string(record.name), name.substr(0, 32));
    EXPECT_STREQ(record.company, "Co");
}

TEST(ParseClusterInfoText, ReadsTheGroupsDetails)
{
    ClusterRecord group;
    // The text below has no "note", so this value must survive the read.
    SetRecordText(group.note, "kept");
    const char* text = "CLT -tid 'CLT_1' -cmd 'qry' -title 'Cloth' -bulletin 'B' -max '200' -nmember 'many' "
                       "-security '1' -ownerid '10001'\n";
    EXPECT_EQ(ParseClusterInfoText(text, &group), 1);
    EXPECT_STREQ(group.title, "Cloth");
    EXPECT_STREQ(group.note, "kept");
    EXPECT_STREQ(group.bulletin, "B");
    EXPECT_EQ(group.max, 200u);
    EXPECT_EQ(group.memberCount, 0u) << "a count that is no number reads as 0";
    EXPECT_EQ(group.security, 1u);
    EXPECT_EQ(group.ownerUid, 10001u);
    EXPECT_EQ(ParseClusterInfoText(text, nullptr), 0);
}

TEST(ParseClusterMessageText, NeedsAllSixKeysAndReadsTheType)
{
    struct Case {
        const char* type; // nullptr: no "type" field
        int result;
        int html;
    };
    // Only "txt" gives 0; "rtf" counts as html just like "html" itself. Without a type the read
    // fails and html is not written.
    const Case cases[] = {{"html", 1, 1}, {"txt", 1, 0}, {"rtf", 1, 1}, {nullptr, 0, -1}};
    for (const Case& c : cases) {
        std::string text = "CLT -tid 'CLT_4' -cmd 'msg' -src '10002' -majorid '7' -minorid '5' "
                           "-timenow '2026-12-14 07:00:00'";
        if (c.type)
            text += std::string(" -type '") + c.type + "'";
        text += " -content 'hello'\n";
        ClusterPacket packet{};
        // Neither of the two values a read can give, so an untouched field is recognisable.
        packet.html = -1;
        EXPECT_EQ(ParseClusterMessageText(text.c_str(), &packet), c.result) << (c.type ? c.type : "no type");
        EXPECT_EQ(packet.html, c.html);
        // Holds for the failing case too: a result of 0 can leave the packet partly filled, so
        // callers must go by the result and not by the fields.
        EXPECT_EQ(packet.src, 10002u);
        if (c.result) {
            EXPECT_STREQ(packet.content, "hello");
        }
    }
    ClusterPacket packet{};
    EXPECT_EQ(ParseClusterMessageText("CLT -src '1' -majorid '7' -minorid '5' -timenow 't' -type 'txt'\n", &packet), 0)
        << "no content";
}

TEST(CopyUserRecordTest, CopiesTheProfileAndRemarkButNotTheUidPresenceClassOrTreeItem)
{
    UserRecord source;
    source.uid = 20001;
    // Set apart from the logged-out class the member starts with, so that copying it by mistake
    // would show.
    source.presenceClass = kPresenceAvailable;
    SetRecordText(source.nick, "N");
    SetRecordText(source.signContent, "S");
    source.remark = std::make_unique<ContactRemarkRecord>();
    SetRecordText(source.remark->name, "remark name");
    // Only its address matters, as a pointer value to recognise after the copy.
    int item = 0;
    UserRecord member;
    // The uids must match, or nothing is copied: the record for 20002 below keeps its empty nick.
    member.uid = 20001;
    member.treeItem = &item;
    EXPECT_EQ(CopyUserRecord(&member, &source), 1);
    EXPECT_STREQ(member.nick, "N");
    EXPECT_STREQ(member.signContent, "S");
    EXPECT_EQ(member.presenceClass, kPresenceLoggedOut);
    EXPECT_EQ(member.treeItem, &item);
    ASSERT_NE(member.remark.get(), nullptr);
    // The remark is duplicated, not shared: each record owns its own through a unique_ptr, so one
    // can go without taking the other's.
    EXPECT_NE(member.remark.get(), source.remark.get());
    EXPECT_STREQ(member.remark->name, "remark name");

    UserRecord other;
    other.uid = 20002;
    EXPECT_EQ(CopyUserRecord(&other, &source), 0);
    EXPECT_STREQ(other.nick, "");
    EXPECT_EQ(CopyUserRecord(nullptr, &source), 0);
}

TEST(SharedTexts, GroupCodesSplitIntoMajorAndTwoDigitMinor)
{
    char major[16] = {};
    char minor[3] = {};
    // The last two digits are the minor number and the rest the major one: "12345" becomes 123 and
    // 45. "12" leaves nothing for the major number and is refused.
    ASSERT_TRUE(SplitGroupCode("12345", major, sizeof major, minor, sizeof minor));
    EXPECT_STREQ(major, "123");
    EXPECT_STREQ(minor, "45");
    EXPECT_FALSE(SplitGroupCode("12", major, sizeof major, minor, sizeof minor));
    char code[16] = {};
    // The minor number is padded to two digits, so 7 and 5 give "705", and the result is the
    // length, 3. Unpadded, "75" could not be split back.
    EXPECT_EQ(FormatGroupCode(7, 5, code, sizeof code), 3);
    EXPECT_STREQ(code, "705");
}

TEST(SharedTexts, ContactRemarksAndPresenceTextsReadAsTheHostReadsThem)
{
    ContactRemarkRecord remark;
    EXPECT_EQ(ParseContactRemark("BUP -uid '2001' -nick 'N' -zip '123'\n", 2001, &remark), 1);
    EXPECT_STREQ(remark.zip, "123");
    // The uid in the text must be the one asked for; a refused text leaves the nick read before in
    // place.
    EXPECT_EQ(ParseContactRemark("BUP -uid '2002' -nick 'X'\n", 2001, &remark), 0);
    EXPECT_STREQ(remark.nick, "N");

    struct Case {
        const char* keyword;
        int code;
        const char* text;
    };
    // "other" and the empty keyword both read as offline, code 10.
    const Case cases[] = {{"online", 13, "在线"}, {"idle", 16, "空闲"},   {"phone", 14, "电话中"},
                          {"busy", 15, "忙碌"},   {"away", 12, "离开"},   {"rest", 18, "休息中"},
                          {"sleep", 17, "睡觉中"}, {"other", 10, "离线"}, {"", 10, "离线"}};
    for (const Case& c : cases) {
        char text[16] = {};
        EXPECT_EQ(GetStatusTextAndIcon(c.keyword, text, sizeof text), c.code) << c.keyword;
        // The helper writes GBK, whereas the literals in the table are UTF-8, so the text is
        // converted before comparing.
        EXPECT_EQ(GbkToUtf8(text), c.text) << c.keyword;
    }
}

TEST(ViceManagers, RemovalTakesOnlyTheFirstOfTwoEntries)
{
    ClusterRecord group;
    EXPECT_EQ(IsViceManager(&group, 5), 0);
    AddViceManager(&group, 5);
    AddViceManager(&group, 6);
    AddViceManager(&group, 5);
    // Adding does not check for duplicates, so the list is 5, 6, 5. Removal takes the first 5 and
    // leaves 6, 5, which means user 5 is still a vice-manager after a successful removal.
    EXPECT_EQ(RemoveViceManager(&group, 5), 1);
    EXPECT_EQ(group.viceManagers, (std::vector<std::uint32_t>{6, 5}));
    EXPECT_EQ(IsViceManager(&group, 5), 1);
    EXPECT_EQ(RemoveViceManager(&group, 9), 0);
    EXPECT_EQ(IsViceManager(nullptr, 5), 0);
}

TEST(OnlineCount, CountsOnlineMembersAndTheUserHimself)
{
    auto group = Group(7, 1, 10001, {}, {});
    // Empties the list so that the first count shows the user being counted without any member
    // entry.
    FreeMemberList(group->members);
    EXPECT_EQ(CountOnlineMembers(group.get(), 10001), 1);
    group->members.Append(Member(10001, "logout"));
    group->members.Append(Member(10002, "online"));
    group->members.Append(Member(10003, "hide"));
    group->members.Append(Member(10004, ""));
    group->members.Append(Member(10005, "busy"));
    // 10002 and 10005 count as online; "logout", "hide" and the empty status do not. The user
    // 10001 is logged out in the list but is added all the same, which makes 3.
    EXPECT_EQ(CountOnlineMembers(group.get(), 10001), 3) << "two online and the user";
    EXPECT_EQ(CountOnlineMembers(group.get(), 10002), 2) << "the user is among the online ones";
    EXPECT_EQ(CountOnlineMembers(nullptr, 10001), -1);
    SetAllMembersLoggedOut(group.get());
    // Everyone is logged out now, so only the user himself is left to count.
    EXPECT_EQ(CountOnlineMembers(group.get(), 10002), 1);
}

class LocalPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders come first, because opening a QFile for writing does not create missing
        // directories.
        QDir(home.path()).mkpath("Users/10001/image");
        QDir(home.path()).mkpath("Users/10001/UserHead");
        Write("Users/10001/image/a.jpg");
        Write("Users/10001/UserHead/b.jpg");
        // Lands in Users/10001, next to the picture folders. The file really exists, so
        // "../secret.txt" must be turned down for its place and not for being missing.
        Write("Users/10001/image/../secret.txt");
        Write("outside.jpg");
        // The link's name lies inside the image folder but its target outside, so checking the
        // name alone would not be enough to refuse it.
        std::filesystem::create_symlink(home.file("outside.jpg").toStdString(),
                                        home.file("Users/10001/image/link.jpg").toStdString());
    }
    void Write(const QString& relative)
    {
        QFile file(home.file(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    std::string Find(const char* name)
    {
        char path[512] = {};
        return FindLocalPicture(10001, name, path, sizeof path) ? std::string(path) : std::string("<none>");
    }

    vortest::TempHome home;
};

TEST_F(LocalPictureTest, FindsPicturesOnlyInTheUsersPictureFolders)
{
    // Found paths come back with links resolved, so the expected prefix must be canonical too; the
    // temporary folder may itself be reached through a link.
    const std::string user = QDir(home.path()).canonicalPath().toStdString() + "/Users/10001/";
    EXPECT_EQ(Find("a.jpg"), user + "image/a.jpg");
    EXPECT_EQ(Find("b.jpg"), user + "UserHead/b.jpg");
    EXPECT_EQ(Find("C:\\pictures\\a.jpg"), user + "image/a.jpg") << "a peer's path is reduced to its name";
    EXPECT_EQ(Find("../secret.txt"), "<none>");
    EXPECT_EQ(Find(".."), "<none>");
    EXPECT_EQ(Find("link.jpg"), "<none>") << "a link out of the folder";
    EXPECT_EQ(Find("missing.jpg"), "<none>");
    EXPECT_EQ(Find(""), "<none>");
    // Eight bytes cannot hold the full path; the answer is then 0 and not a shortened path.
    char tiny[8] = {};
    EXPECT_EQ(FindLocalPicture(10001, "a.jpg", tiny, sizeof tiny), 0) << "a path that does not fit";
}

TEST(PacketCopy, CopiesTheRecordAndTheRawTextBehindIt)
{
    auto block = std::make_unique<ClusterPacketBlock>();
    *block = ClusterPacketBlock{};
    std::strcpy(block->packet.cmd, "msg");
    std::strcpy(block->message, "CLT -cmd 'msg'\n");
    // Takes a pointer to the packet alone yet also copies the text stored behind it, so the packet
    // passed in must be the one inside a ClusterPacketBlock.
    const auto copy = CopyClusterPacket(&block->packet);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->packet.cmd, "msg");
    EXPECT_STREQ(copy->message, "CLT -cmd 'msg'\n");
    EXPECT_EQ(CopyClusterPacket(nullptr), nullptr);
}

TEST(GroupPictures, TheImageListHoldsSeventyFourImagesWithWhiteShowingThrough)
{
    ClusterImageList images;
    ASSERT_TRUE(images.Load());
    ASSERT_EQ(images.Count(), 74);
    // The first and the last valid index; 74 is already out of range and gives a null image.
    for (int i : {0, 73}) {
        const QImage image = images.Image(i);
        EXPECT_EQ(image.size(), QSize(20, 20));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the white corner";
        EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255) << "the mark";
    }
    // Neighbouring entries must differ, which would fail if each index returned the same picture.
    EXPECT_NE(images.Image(0).pixel(10, 10), images.Image(1).pixel(10, 10));
    EXPECT_TRUE(images.Image(74).isNull());
    EXPECT_FALSE(LoadClusterIcon().isNull());
}

TEST(Drawing, LinesAndPolygonsUseTheirOwnPenAndLeaveThePaintersAsItWas)
{
    QImage canvas(40, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Pen and brush differ from the colours drawn below, so a helper that did not restore them
    // would be noticed.
    const QPen pen(Qt::green, 3);
    painter.setPen(pen);
    painter.setBrush(Qt::yellow);
    const QPoint triangle[] = {{20, 2}, {38, 30}, {2, 30}};
    DrawPolygon(painter, triangle, 3, RGB(0, 0, 255), 1, RGB(255, 0, 0));
    DrawLine(painter, 0, 36, 39, 36, RGB(0, 0, 0), 1, CLUSTER_PS_SOLID);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::yellow));
    // Painting ends before the pixels are read back from the canvas.
    painter.end();
    EXPECT_EQ(canvas.pixelColor(20, 20), QColor(255, 0, 0)) << "inside, the brush";
    EXPECT_EQ(canvas.pixelColor(20, 30), QColor(0, 0, 255)) << "the edge, the pen";
    EXPECT_EQ(canvas.pixelColor(20, 36), QColor(0, 0, 0));
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::white));
}
