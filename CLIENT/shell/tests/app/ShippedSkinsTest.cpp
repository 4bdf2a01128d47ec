// Every skin picture the program's code loads by name is made by the build and put beside the program, from
// where a new data folder is seeded: a name with no file behind it shows as a blank or a "?" to the user.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// "skins/..." names with a file extension in the sources of the program, its libraries and plug-ins.
// Comments are left out, and so are pictures the program draws for itself on first use.
QSet<QString> SkinNamesInCode()
{
    static const QRegularExpression name(QStringLiteral(R"re("(skins/[^"%<]+\.[A-Za-z]{3})")re"));
    static const QRegularExpression drawn(QStringLiteral(R"re(DrawnPicture\(\s*"skins/)re"));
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
            for (auto match = name.globalMatch(code); match.hasNext();)
                names.insert(match.next().captured(1));
        }
    }
    return names;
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
