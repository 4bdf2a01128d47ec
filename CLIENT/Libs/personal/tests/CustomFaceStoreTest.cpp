/*
 * Checks how the user's custom emoticons are read from and written to userconfig.ini, and how
 * their pictures are named and stored in the UserFace folder. Most tests write a config text, call
 * one store function, then compare the process-wide list or the file's bytes with what is
 * expected. That list is kept between loads, so a test that loads several texts in a row has to
 * free it or offer a larger count. The limit of 420 entries is tried on reading, appending and
 * saving.
 */
#include "CustomFaceAdd.h"
#include "CustomFaceStore.h"
#include "ParaFiles.h"
#include "ParaState.h"
#include "PersonalTestSupport.h"
#include "ProfileFile.h"

#include <QFileInfo>

using namespace paratest;

namespace {

class CustomFaceStoreTest : public ParaTest {
protected:
    // Flattens each record to "number:name:tip:shortcut", so one comparison covers content, order
    // and numbering; an entry with neither tip nor shortcut ends in "::".
    std::vector<std::string> LoadedNames()
    {
        std::vector<std::string> names;
        for (const auto& record : CustomFaceList())
            names.push_back(std::to_string(record->number) + ":" + GetPathFileName(record->path) + ":" + record->tip +
                            ":" + record->shortcut);
        return names;
    }

    // Converted to GBK because record paths are GBK and are compared with it as a prefix.
    std::string FaceFolder() const { return QStringToGbk(UserPath(QStringLiteral("UserFace/"))); }
};

} // namespace

TEST_F(CustomFaceStoreTest, ReadsTheListFileAsTheTableSays)
{
    // Longer than kFaceNameReadLimit, so the read has to cut it.
    const std::string longName(120, 'n');
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> loaded;
        int page;
    };
    // The last column is the tab LoadCustomFaces returns, 0 without a curpage key. Records keep
    // the number of their key in the file, so leaving out entries 2 and 3 gives 1 and 4, not 1 and
    // 2. Where names are paths, both slash styles are reduced, and a name such as ".." that leaves
    // nothing usable drops the entry.
    const std::vector<Case> cases = {
        {"no file at all", "", {}, 0},
        {"no facecount", "[userface]\r\nfacename1=a.gif\r\n", {}, 0},
        {"entries in order, keys above the count ignored",
         "[userface]\r\nfacecount=2\r\nfacename1=a.gif\r\nfacetip1=tip a\r\nshortcut1=/a\r\n"
         "facename2=b.jpg\r\nfacename3=c.gif\r\n[page]\r\ncurpage=2\r\n",
         {"1:a.gif:tip a:/a", "2:b.jpg::"},
         2},
        {"a missing and an empty name are left out", "[userface]\r\nfacecount=4\r\nfacename1=a.gif\r\nfacename2=\r\n"
                                                       "facename4=d.gif\r\n",
         {"1:a.gif::", "4:d.gif::"},
         0},
        {"sections and keys in any case", "[UserFace]\r\nFACECOUNT=1\r\nFaceName1=a.gif\r\n", {"1:a.gif::"}, 0},
        {"a count that is no number", "[userface]\r\nfacecount=many\r\nfacename1=a.gif\r\n", {}, 0},
        {"a negative count", "[userface]\r\nfacecount=-3\r\nfacename1=a.gif\r\n", {}, 0},
        {"long values are cut to their limits",
         "[userface]\r\nfacecount=1\r\nfacename1=" + longName + "\r\nfacetip1=" + std::string(80, 't') +
             "\r\nshortcut1=/abcdefghij\r\n",
         {"1:" + longName.substr(0, kFaceNameReadLimit) + ":" + std::string(kFaceTipReadLimit, 't') + ":/abcdef"},
         0},
        {"paths are reduced to bare names", "[userface]\r\nfacecount=2\r\nfacename1=../../../etc/passwd\r\n"
                                              "facename2=C:\\pics\\x.gif\r\n",
         {"1:passwd::", "2:x.gif::"},
         0},
        {"names that are nothing but dots are left out", "[userface]\r\nfacecount=2\r\nfacename1=..\r\nfacename2=.\r\n",
         {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A list that already holds the file's count is not read again, so the previous case's
        // records would otherwise be taken for this one's.
        FreeCustomFaceList();
        QFile::remove(ConfigPath());
        if (!c.file.empty())
            WriteConfig(c.file);
        // Taken before loading so that cut values and skipped entries are shown to affect only the
        // list, not the file.
        const QByteArray before = ReadBytes(ConfigPath());
        EXPECT_EQ(LoadCustomFaces(kUid), c.page);
        EXPECT_EQ(LoadedNames(), c.loaded);
        EXPECT_EQ(ReadBytes(ConfigPath()), before) << "reading never rewrites the file";
        for (const auto& record : CustomFaceList()) {
            EXPECT_EQ(record->kind, EmoticonRecord::kCustom);
            // rfind with position 0 is a prefix test: even "../../../etc/passwd" has to end up
            // inside the emoticon folder.
            EXPECT_EQ(std::string(record->path).rfind(FaceFolder(), 0), 0u) << record->path;
            EXPECT_EQ(record->ready, 0) << "no picture is loaded by reading the list";
        }
    }
}

TEST_F(CustomFaceStoreTest, ATipIsNeverCutInsideACharacter)
{
    // Two ASCII bytes and 25 two-byte characters make 52 bytes, with characters starting at even
    // offsets. A limit of 49 falls after the lead byte of the 24th, so the cut must step back to 2
    // + 23 * 2 = 48.
    std::string tip = "xx";
    for (int i = 0; i < 25; ++i)
        tip += Gbk("表");
    WriteConfig("[userface]\r\nfacecount=1\r\nfacename1=a.gif\r\nfacetip1=" + tip + "\r\n");
    LoadCustomFaces(kUid);
    ASSERT_EQ(CustomFaceList().size(), 1u);
    EXPECT_EQ(std::string(CustomFaceList()[0]->tip), tip.substr(0, 48)) << "49 bytes would end in half a character";
}

TEST_F(CustomFaceStoreTest, HugeCountsReadAs420AndLoadAtMost420)
{
    // The last value does not fit a 64-bit integer either, so the parser must saturate rather than
    // wrap or give 0.
    for (const char* count : {"421", "1000", "99999999999999999999999"}) {
        SCOPED_TRACE(count);
        CProfileFile file;
        file.SetText(std::string("[userface]\r\nfacecount=") + count + "\r\n");
        EXPECT_EQ(ReadCustomFaceCount(file), kMaxCustomFaces);
    }
    std::string text = "[userface]\r\nfacecount=5000\r\n";
    // Both the count and the number of names exceed the limit; f420.gif as the last record shows
    // that the first 420 are the ones kept.
    for (int n = 1; n <= 430; ++n)
        text += "facename" + std::to_string(n) + "=f" + std::to_string(n) + ".gif\r\n";
    WriteConfig(text);
    LoadCustomFaces(kUid);
    ASSERT_EQ(CustomFaceList().size(), 420u);
    EXPECT_EQ(GetPathFileName(CustomFaceList().back()->path), "f420.gif");
}

TEST_F(CustomFaceStoreTest, ALoadedListIsNotReadAgainUnlessTheFileHoldsMore)
{
    WriteConfig("[userface]\r\nfacecount=1\r\nfacename1=a.gif\r\n");
    LoadCustomFaces(kUid);
    // The address is remembered because equal content would not tell a kept list from one read
    // anew.
    const EmoticonRecord* first = CustomFaceList().at(0).get();
    LoadCustomFaces(kUid);
    EXPECT_EQ(CustomFaceList().at(0).get(), first) << "the list holds the file's count: kept";
    // Two entries against one loaded force a new read. It has to replace the list, as appending
    // would show a.gif twice.
    WriteConfig("[userface]\r\nfacecount=2\r\nfacename1=a.gif\r\nfacename2=b.gif\r\n");
    LoadCustomFaces(kUid);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"1:a.gif::", "2:b.gif::"}));
}

TEST_F(CustomFaceStoreTest, ALinkOutOfTheEmoticonFolderIsLeftOut)
{
    // The link's own path lies in the emoticon folder and its target is a real GIF, so only
    // resolving the link can tell that it leads outside. The plain file next to it still loads and
    // keeps its number 2.
    const QString secret = m_home.file(QStringLiteral("secret.gif"));
    WriteBytes(secret, SolidGif(4, {0}));
    QDir().mkpath(UserPath(QStringLiteral("UserFace")));
    ASSERT_TRUE(QFile::link(secret, UserPath(QStringLiteral("UserFace/link.gif"))));
    WriteBytes(UserPath(QStringLiteral("UserFace/own.gif")), SolidGif(4, {0}));
    WriteConfig("[userface]\r\nfacecount=2\r\nfacename1=link.gif\r\nfacename2=own.gif\r\n");
    LoadCustomFaces(kUid);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"2:own.gif::"}));
}

TEST_F(CustomFaceStoreTest, AppendingAndRewritingKeepTheFileWithinItsLimit)
{
    // There is no userface section yet, so the first append has to create it along with the count.
    WriteConfig("; kept comment\r\n[page]\r\ncurpage=1\r\n");
    ASSERT_TRUE(AppendCustomFaceEntry(kUid, "{guid}.jpg", Gbk("第一个")));
    ASSERT_TRUE(AppendCustomFaceEntry(kUid, "b.gif", "second"));
    CProfileFile file;
    file.SetText(Config());
    EXPECT_EQ(file.Get("userface", "facecount"), "2");
    EXPECT_EQ(file.Get("userface", "facename1"), "{guid}.jpg");
    EXPECT_EQ(file.Get("userface", "facetip1"), Gbk("第一个"));
    // A missing key gives a false result, as for facename421 below, so this asks that the key be
    // present with an empty value.
    EXPECT_EQ(file.Get("userface", "shortcut1"), "");
    EXPECT_EQ(file.Get("userface", "facename2"), "b.gif");
    EXPECT_EQ(Config().rfind("; kept comment", 0), 0u) << "other lines stay";

    // The count alone is at the limit, without any names, which shows that the count decides about
    // the refusal.
    std::string full = "[userface]\r\nfacecount=420\r\n";
    WriteConfig(full);
    EXPECT_FALSE(AppendCustomFaceEntry(kUid, "c.gif", "")) << "the 421st entry is refused";
    EXPECT_EQ(Config(), full);

    EmoticonList& list = CustomFaceList();
    // Filled directly, since loading stops at 420. Names count from 0 and keys from 1, so key 420
    // holds x419.gif and the last five records are not written.
    for (int n = 0; n < 425; ++n) {
        auto record = std::make_unique<EmoticonRecord>();
        record->SetPath(FaceFolder() + "x" + std::to_string(n) + ".gif");
        list.push_back(std::move(record));
    }
    ASSERT_TRUE(SaveCustomFaceList(kUid));
    file.SetText(Config());
    EXPECT_EQ(file.Get("userface", "facecount"), "420") << "never more than 420 written";
    EXPECT_EQ(file.Get("userface", "facename420"), "x419.gif");
    EXPECT_FALSE(file.Get("userface", "facename421"));
}

TEST_F(CustomFaceStoreTest, TheCurrentTabIsWrittenOnlyWhenItChanged)
{
    WriteConfig("[page]\r\ncurpage=1\r\n");
    // Rewriting the same bytes would pass the content check, so the time of the last change is
    // compared too.
    const QDateTime before = QFileInfo(ConfigPath()).lastModified();
    const QByteArray bytes = ReadBytes(ConfigPath());
    SaveCurrentFacePage(kUid, 1);
    EXPECT_EQ(ReadBytes(ConfigPath()), bytes);
    EXPECT_EQ(QFileInfo(ConfigPath()).lastModified(), before);
    SaveCurrentFacePage(kUid, 3);
    EXPECT_EQ(Config(), "[page]\r\ncurpage=3\r\n");
    // The next user has no folder, and saving a tab must not create one.
    SaveCurrentFacePage(kUid + 1, 2);
    EXPECT_FALSE(QFileInfo::exists(m_home.file(QStringLiteral("Users/10002/userconfig.ini"))))
        << "a user without a folder gets none";
}

TEST_F(CustomFaceStoreTest, AStoredNameKeepsAReceivedPicturesLongNameElseTakesTheGuid)
{
    // The name has 34 characters, 38 with its extension. Both are below the threshold of 40 in the
    // second case, which therefore takes the GUID name for the same source.
    const std::string longName(34, 'r');
    WriteBytes(UserPath(QStringLiteral("Image/") + QString::fromStdString(longName + ".jpg")), QByteArray("x"));
    WriteBytes(UserPath(QStringLiteral("Image/short.gif")), QByteArray("x"));
    const std::string image = QStringToGbk(UserPath(QStringLiteral("Image/")));
    struct Case {
        std::string source;
        std::size_t threshold;
        std::string stored;
    };
    // The name's length decides, not the folder: the long name is kept from /elsewhere/ as well. A
    // bitmap gets the extension jpg because it is converted when stored, a source without an
    // extension gives a bare GUID, and a path ending in '/' has no file name and gives an empty
    // result.
    const std::vector<Case> cases = {
        {image + longName + ".jpg", kHandedInNameThreshold, longName + ".jpg"},
        {image + longName + ".jpg", 40, "{g}.jpg"},
        {image + "short.gif", kHandedInNameThreshold, "{g}.gif"},
        {"/elsewhere/" + longName + ".jpg", kHandedInNameThreshold, longName + ".jpg"},
        {"/pictures/Photo.BMP", kChosenNameThreshold, "{g}.jpg"},
        {"/pictures/noextension", kChosenNameThreshold, "{g}"},
        {"/pictures/", kChosenNameThreshold, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(DecideStoredName(kUid, c.source, "{g}", c.threshold), c.stored);
    }
}

TEST_F(CustomFaceStoreTest, StoringConvertsBitmapsAndCopiesTheRest)
{
    // Unequal sides, so that the size check below would notice swapped dimensions.
    WriteBytes(m_home.file(QStringLiteral("in/pic.bmp")), StillPicture(16, 8, Qt::red, "BMP"));
    WriteBytes(m_home.file(QStringLiteral("in/anim.gif")), SolidGif(6, {10, 10}));
    std::string target;
    ASSERT_TRUE(StoreFacePicture(kUid, HomeFile(QStringLiteral("in/pic.bmp")), "{g}.jpg", &target));
    EXPECT_EQ(target, FaceFolder() + "{g}.jpg");
    const QByteArray jpeg = ReadBytes(FileSystemPath(target));
    // The target's name ends in .jpg whatever was written, so the leading bytes are checked to
    // prove the conversion.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF")) << "a JPEG";
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(16, 8));

    ASSERT_TRUE(StoreFacePicture(kUid, HomeFile(QStringLiteral("in/anim.gif")), "{h}.gif", &target));
    // Equal bytes show that the GIF was copied; encoding it again could lose frames or timing.
    EXPECT_EQ(ReadBytes(FileSystemPath(target)), ReadBytes(m_home.file(QStringLiteral("in/anim.gif"))));

    // The source exists, so the name must be the reason for the refusal: it would put the file one
    // level up, in the user's folder, where the next line looks for it.
    EXPECT_FALSE(StoreFacePicture(kUid, HomeFile(QStringLiteral("in/anim.gif")), "../out.gif", &target));
    EXPECT_FALSE(QFileInfo::exists(UserPath(QStringLiteral("out.gif"))));
    // Here the name is fine and the source is missing.
    EXPECT_FALSE(StoreFacePicture(kUid, HomeFile(QStringLiteral("in/missing.gif")), "{i}.gif", &target));
}
