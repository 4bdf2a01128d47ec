// Every picture and sound the program's code opens by name is made by the build and put beside the program,
// from where a new data folder is seeded: a name with no file behind it shows as a blank or a "?" to the user,
// or a sound that never plays.

#include "AppFolder.h"
#include "PathCase.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Names matching pattern (its first group) in the sources of the program, its libraries and plug-ins.
// Comments are left out, and so are pictures the program draws for itself on first use.
QSet<QString> NamesInCode(const QRegularExpression& pattern)
{
    static const QRegularExpression drawn(QStringLiteral(R"re(DrawnPicture\(\s*")re"));
    QSet<QString> names;
    QDirIterator it(QStringLiteral(VOR_SOURCE_DIR "/CLIENT"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/tests/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const QString code = line.trimmed().startsWith(QStringLiteral("//")) ? QString() : line;
            if (code.contains(drawn))
                continue;
            for (auto match = pattern.globalMatch(code); match.hasNext();)
                names.insert(match.next().captured(1));
        }
    }
    return names;
}

// "skins/..." names with a file extension.
QSet<QString> SkinNamesInCode()
{
    return NamesInCode(QRegularExpression(QStringLiteral(R"re("(skins/[^"%<]+\.[A-Za-z]{3})")re")));
}

// Every name of a picture or a sound below the data folder, in whatever spelling and with either separator
// (the program finds them without regard to case); not the pictures built into a library's resources.
QSet<QString> DataNamesInCode()
{
    return NamesInCode(QRegularExpression(
        QStringLiteral(R"re("((?:[A-Za-z0-9_]+(?:/|\\\\))*[A-Za-z0-9_.-]+\.(?:bmp|png|gif|jpe?g|ico|wav))")re"),
        QRegularExpression::CaseInsensitiveOption));
}

bool IsFileBelow(const QString& folder, const QString& name)
{
    const std::string path = ResolvePathCase((folder + u'/').toStdString(), name.toStdString());
    return QFileInfo(QString::fromStdString(path)).isFile();
}

} // namespace

TEST(ShippedSkinsTest, EverySkinPictureTheCodeNamesIsShippedBesideTheProgram)
{
    const QSet<QString> names = SkinNamesInCode();
    ASSERT_GT(names.size(), 50) << "the sources were found";
    ASSERT_TRUE(names.contains(QStringLiteral("skins/CatchScr/Recving.gif"))) << "the group pictures' placeholder";
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo(QStringLiteral(VOR_BIN_DIR "/") + name).isFile()) << name.toStdString();
}

TEST(ShippedDataTest, EveryPictureAndSoundTheCodeOpensIsShippedAndANewDataFolderGetsIt)
{
    const QSet<QString> names = DataNamesInCode();
    ASSERT_GT(names.size(), 60) << "the sources were found";
    for (const char* known : {"MeetBack/BulletinBack.bmp", "MeetBack/BulletinPic.bmp", "MeetBack/Tips.bmp",
                              "TestSnd.wav", "sound/ring.wav", "SKins/LoginStatusBG.bmp"})
        ASSERT_TRUE(names.contains(QString::fromLatin1(known))) << known;

    vortest::TempHome fresh;
    SeedAppFolder(VOR_BIN_DIR "/", (fresh.path() + u'/').toStdString());
    for (const QString& name : names) {
        EXPECT_TRUE(IsFileBelow(QStringLiteral(VOR_BIN_DIR), name)) << "not shipped: " << name.toStdString();
        EXPECT_TRUE(IsFileBelow(fresh.path(), name)) << "not in a new data folder: " << name.toStdString();
    }
}
