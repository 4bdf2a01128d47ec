/*
 * Runs the update swap on a real folder tree, with program starts, waiting and messages replaced
 * by callbacks that record them. RunMain plays the installed program: it checks the package,
 * starts the copy in the Update folder and returns 1, or returns 0 to go on as usual. RunCopy
 * plays that copy: it unpacks the package, sets the old files aside in .previous, moves the new
 * ones up and starts the main program with "Update", whose run then clears the folder. Tests
 * install the old program, deliver a signed package, and only then spoil something. The last tests
 * call the unpacking and file helpers directly.
 */
#include "FileUtils.h"
#include "UpdateSigning.h"
#include "ZipPackage.h"
#include "UpdateSwap.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <sys/stat.h>

using namespace updater;
using updatertest::Package;
using updatertest::UpdateSigner;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, so tests can name deep paths directly; an existing file is
// overwritten.
void Write(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string, so comparing with a non-empty text also proves that the
// file exists.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fixture's default package version, 1089, is one above this; a package naming 1088 itself
// counts as not newer.
constexpr int kOwnVersion = 1088;

// An installed program tree: <root>/Vorlan with its data, and the "Update" folder below it, or below a
// data folder of its own when the test sets one.
class UpdateSwapTest : public ::testing::Test {
protected:
    // Ends in a slash, as the folders built from it do, so file names are simply appended.
    std::string Root() const { return m_dir.path().toStdString() + "/"; }
    std::string DataFolder() const { return dataFolder.empty() ? Root() : dataFolder; }
    std::string UpdateFolder() const { return DataFolder() + "Update/"; }
    std::string PackageFile() const { return UpdateFolder() + "UpdateVorlan.zip"; }

    // The running file decides which role the call plays. The callbacks write into the fixture's
    // fields, so records of several runs in one test add up until the test clears them.
    UpdateSwapEnvironment Environment(const std::string& runningFile, const std::string& parameter)
    {
        UpdateSwapEnvironment env;
        env.runningFile = runningFile;
        env.firstParameter = parameter;
        env.dataFolder = DataFolder();
        env.updateKey = publisher.PublicKeyHex();
        env.ownVersion = kOwnVersion;
        env.startProgram = [this](const std::string& program, const std::vector<std::string>& arguments) {
            // Recorded before the failure is decided, so a start that fails is listed too.
            started.push_back({program, arguments});
            if (startFailures > 0) {
                --startFailures;
                return false;
            }
            return true;
        };
        // Only adds up the time asked for, so waiting loops finish at once.
        env.sleep = [this](int ms) { slept += ms; };
        env.warnStillRunning = [this] { ++warnings; };
        // Fails the set number of times, as while the old program still runs, and then really
        // renames the file.
        env.setAsideMainProgram = [this](const std::string& from, const std::string& to) {
            if (setAsideFailures > 0) {
                --setAsideFailures;
                return false;
            }
            std::error_code ec;
            fs::rename(from, to, ec);
            return !ec;
        };
        // Compared as text, so a test names the folder with its trailing slash. The empty default
        // makes no named folder read-only.
        env.canWriteFolder = [this](const std::string& folder) { return folder != readOnlyFolder; };
        env.reportFailure = [this](const std::string& reason) { reported.push_back(reason); };
        // Joins version and reason with one space, as in "1089 reason"; the tests split or compare
        // it in this form.
        env.recordFailure = [this](int version, const std::string& reason) {
            recorded.push_back(std::to_string(version) + " " + reason);
        };
        return env;
    }

    // The old install: the main program and some data of its own.
    void InstallOldProgram()
    {
        Write(Root() + "Vorlan", "old program");
        Write(Root() + "skins/old.bmp", "kept");
        Write(Root() + "VorlanConfig.ini", "old config");
    }

    // A signed package of the new version, unpacked as the download leaves it: the copy beside it.
    void DeliverSignedPackage(const std::function<void(Package&)>& more = {})
    {
        // Has to equal the program inside the package: a copy with other content is refused.
        Write(UpdateFolder() + "UpdateVorlan", "new program v2");
        {
            // The settings entry differs in case from the installed VorlanConfig.ini on purpose,
            // to show that the installed file is the one replaced.
            Package package(PackageFile());
            package.File("UpdateVorlan", "new program v2", S_IFREG | 0755);
            package.File("vorlanconfig.INI", "[interface]\n");
            // An empty packageVersion leaves the entry out altogether instead of writing an empty
            // one.
            if (!packageVersion.empty())
                package.File("UpdateVersion", packageVersion);
            // Extra entries go in before the package is closed and signed, so the signature covers
            // them.
            if (more)
                more(package);
            // A failed ASSERT here leaves only this helper; the calling test goes on.
            ASSERT_TRUE(package.Close());
        }
        // Comes last because the signature covers the finished package bytes. A test that changes
        // the package afterwards signs again if it wants a valid signature.
        publisher.Sign(PackageFile());
    }

    // Tests that pass no parameter still expect Root()'s Vorlan to be updated; with a parameter,
    // the copy is told the path of the program to replace.
    int RunCopy(const std::string& parameter = "")
    {
        return ApplyPendingUpdateIn(Environment(UpdateFolder() + "UpdateVorlan", parameter));
    }
    int RunMain(const std::string& parameter = "")
    {
        return ApplyPendingUpdateIn(Environment(Root() + "Vorlan", parameter));
    }

    // After a swap that was given up: the old program was started as after a swap, and clears the folder.
    void ExpectOldProgramStartingAgain()
    {
        // The disk is checked before RunMain("Update") below, because that run clears the Update
        // folder, .previous included.
        EXPECT_EQ(Read(Root() + "Vorlan"), "old program");
        EXPECT_EQ(Read(Root() + "VorlanConfig.ini"), "old config");
        // Stops here when nothing was started, since back() on an empty vector is undefined.
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.back().program, Root() + "Vorlan");
        EXPECT_EQ(started.back().arguments, std::vector<std::string>{"Update"});
        EXPECT_EQ(RunMain("Update"), 0);
        EXPECT_FALSE(fs::exists(UpdateFolder() + "UpdateVorlan"));
        EXPECT_FALSE(fs::exists(UpdateFolder() + ".previous"));
        // With the copy gone there is nothing pending, so a start without a parameter returns 0.
        EXPECT_EQ(RunMain(), 0) << "the next start is an ordinary one";
    }

    struct Start {
        std::string program;
        std::vector<std::string> arguments;
    };
    // A fresh key pair for each test, as the fixture is built anew each time; Environment passes
    // its public half as the update key.
    UpdateSigner publisher;
    std::string dataFolder;
    // The line end is part of the entry and is accepted when the number is read.
    std::string packageVersion = "1089\n";
    std::string readOnlyFolder;
    std::vector<Start> started;
    std::vector<std::string> reported;
    std::vector<std::string> recorded;
    // How many of the next starts fail; each failed start counts it down, and later ones succeed.
    int startFailures = 0;
    int slept = 0;
    int warnings = 0;
    int setAsideFailures = 0;

private:
    // Deletes the whole tree when the fixture goes away.
    QTemporaryDir m_dir;
};

TEST_F(UpdateSwapTest, OrdinaryStartWithoutACopyGoesOn)
{
    Write(Root() + "Vorlan", "old program");
    // A partial download is no copy to start, and even the clearing run with "Update" has to leave
    // it for the download to continue.
    Write(UpdateFolder() + "UpdateVorlan.zip.tmp", "partial");
    EXPECT_EQ(RunMain(), 0);
    EXPECT_EQ(RunMain("Update"), 0);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(fs::exists(UpdateFolder() + "UpdateVorlan.zip.tmp")) << "nothing is deleted";
}

TEST_F(UpdateSwapTest, TheOldProgramStartsOnlyTheProgramOfASignedPackage)
{
    const UpdateSigner stranger;
    struct Case {
        const char* what;
        std::function<void()> spoil;
        int result;
    };
    // Delivers the package again with another version, signed correctly, so that only the version
    // can be the reason for refusal. The inner lambda takes version by value because it runs after
    // this call has returned.
    const auto deliverVersion = [&](const char* version) {
        return [&, version] {
            packageVersion = version;
            DeliverSignedPackage();
            // Back to the default, or the next row's ordinary delivery would carry this row's
            // version.
            packageVersion = "1089\n";
        };
    };
    // A result of 1 means the copy was started and this program should end; 0 means the old
    // program goes on running.
    const Case cases[] = {
        {"signed", [] {}, 1},
        {"no signature", [&] { fs::remove(PackageFile() + ".sig"); }, 0},
        {"signed rollback to this version", deliverVersion("1088"), 0},
        {"signed rollback to an older version", deliverVersion("1020\n"), 0},
        {"signed without a version", deliverVersion(""), 0},
        {"signed with a version that is no number", deliverVersion("1089b"), 0},
        {"program folder not writable", [&] { readOnlyFolder = Root(); }, 0},
        {"signed by another key", [&] { stranger.Sign(PackageFile()); }, 0},
        {"package changed after signing", [&] { Write(PackageFile(), "another package"); }, 0},
        {"copy is not the package's program", [&] { Write(UpdateFolder() + "UpdateVorlan", "a stranger"); }, 0},
        {"no package", [&] { fs::remove(PackageFile()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        started.clear();
        reported.clear();
        recorded.clear();
        readOnlyFolder.clear();
        // A refused row loses its copy and may have a spoilt package or signature, so both the
        // program and the delivery are made anew for each row.
        InstallOldProgram();
        DeliverSignedPackage();
        c.spoil();
        EXPECT_EQ(RunMain(), c.result);
        if (c.result == 1) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0].program, UpdateFolder() + "UpdateVorlan");
            EXPECT_EQ(started[0].arguments, std::vector<std::string>{Root() + "Vorlan"}) << "names what it replaces";
            EXPECT_TRUE(reported.empty());
            // The checks below are for refused packages only.
            continue;
        }
        EXPECT_TRUE(started.empty()) << "nothing of a refused package runs";
        EXPECT_FALSE(fs::exists(UpdateFolder() + "UpdateVorlan")) << "the refused copy is removed";
        EXPECT_EQ(Read(Root() + "Vorlan"), "old program");
        ASSERT_EQ(reported.size(), 1u) << "the user is told";
        EXPECT_FALSE(reported[0].empty());
        ASSERT_EQ(recorded.size(), 1u);
        // Skips the version and its space: the recorded reason has to be the very text the user
        // was shown.
        EXPECT_EQ(recorded[0].substr(recorded[0].find(' ') + 1), reported[0]);
    }

    InstallOldProgram();
    DeliverSignedPackage();
    // The package is good here and only the start of the copy fails; the old program then goes on
    // and reports it once.
    startFailures = 1;
    reported.clear();
    EXPECT_EQ(RunMain(), 0) << "a copy that cannot start";
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(UpdateSwapTest, RefusalsNameTheirReasonAndTheVersionTheyKeep)
{
    // The reasons say that the package is not newer than the current version, and that it names no
    // version. With no version to read, 0 is recorded.
    struct Case {
        const char* version;
        const char* reason;
        const char* recorded;
    };
    for (const Case& c : {Case{"1088", "升级包的版本不比当前版本新", "1088"}, Case{"", "升级包没有注明版本", "0"}}) {
        SCOPED_TRACE(c.version);
        reported.clear();
        recorded.clear();
        InstallOldProgram();
        packageVersion = c.version;
        DeliverSignedPackage();
        EXPECT_EQ(RunMain(), 0);
        EXPECT_EQ(reported, std::vector<std::string>{c.reason});
        EXPECT_EQ(recorded, std::vector<std::string>{std::string(c.recorded) + " " + c.reason});
    }
}

// The program in its own folder, its data (and so the package) in another, as with VORLAN_HOME or an
// installed program: the swap finds the package where the download put it and updates the program folder.
TEST_F(UpdateSwapTest, APackageInASeparateDataFolderUpdatesTheProgramFolder)
{
    // Puts the Update folder at home/Update/ under the root, so the program folder is no longer
    // its parent and cannot be found from there.
    dataFolder = Root() + "home/";
    InstallOldProgram();
    DeliverSignedPackage([](Package& package) { package.File("sound/ring.wav", "ring"); });
    EXPECT_EQ(RunMain(), 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, UpdateFolder() + "UpdateVorlan");
    ASSERT_EQ(started[0].arguments.size(), 1u);

    // Passes on the path the main program handed over; it tells the copy which program folder to
    // update.
    EXPECT_EQ(RunCopy(started[0].arguments[0]), 1);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_EQ(Read(Root() + "Vorlan"), "new program v2");
    EXPECT_EQ(Read(Root() + "VorlanConfig.ini"), "[interface]\n");
    EXPECT_EQ(Read(Root() + "sound/ring.wav"), "ring");
    EXPECT_FALSE(fs::exists(DataFolder() + "Vorlan")) << "nothing lands in the data folder";
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].program, Root() + "Vorlan");
    EXPECT_EQ(started[1].arguments, std::vector<std::string>{"Update"});

    EXPECT_EQ(RunMain("Update"), 0);
    EXPECT_FALSE(fs::exists(UpdateFolder() + "UpdateVorlan"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + ".previous"));
    EXPECT_EQ(RunMain(), 0) << "the next start is an ordinary one";
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(UpdateSwapTest, TheCopyMovesThePackageUpAndStartsTheNewProgram)
{
    InstallOldProgram();
    // Covers names that differ from the disk: "Skins" has to land in the existing skins folder,
    // and the backslash has to act as a folder separator.
    DeliverSignedPackage([](Package& package) {
        package.Folder("skins/");
        package.File("Skins/Main/Frame.BMP", "frame");
        package.File("sound\\ring.wav", "ring");
    });
    // An unpacked leftover has to go, while the two partial download files below have to survive
    // both the swap and the later clearing.
    Write(UpdateFolder() + "leftover.txt", "from an earlier try");
    Write(UpdateFolder() + "next.zip.tmp", "partial");
    Write(UpdateFolder() + "next.zip.tmp.cfg", "partial state");
    setAsideFailures = 9; // the old program still runs for a while
    EXPECT_EQ(RunCopy(), 1);

    EXPECT_EQ(warnings, 2) << "after every fourth failure in a row";
    // Nine failed tries at 1000 ms each; the tenth try succeeds. The warnings fall after the
    // fourth and the eighth failure.
    EXPECT_EQ(slept, 9000);
    EXPECT_EQ(Read(Root() + "Vorlan"), "new program v2");
    // The program has to be executable by its owner to be started; its package entry carries mode
    // 0755.
    EXPECT_NE(fs::status(Root() + "Vorlan").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(Read(Root() + "VorlanConfig.ini"), "[interface]\n") << "the file on disk is replaced, whatever its case";
    // On a case-sensitive disk a second settings file under the package's spelling would otherwise
    // stand beside the old one.
    EXPECT_FALSE(fs::exists(Root() + "vorlanconfig.INI"));
    EXPECT_EQ(Read(Root() + "skins/Main/Frame.BMP"), "frame");
    EXPECT_EQ(Read(Root() + "sound/ring.wav"), "ring");
    EXPECT_EQ(Read(Root() + "skins/old.bmp"), "kept");
    EXPECT_FALSE(fs::exists(UpdateFolder() + "leftover.txt"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + "vorlanconfig.INI")) << "moved, not copied";
    EXPECT_EQ(Read(UpdateFolder() + ".previous/Vorlan"), "old program") << "kept until the new one has started";
    EXPECT_EQ(Read(UpdateFolder() + ".previous/VorlanConfig.ini"), "old config");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, Root() + "Vorlan");
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{"Update"});

    // The new program, started with "Update", removes the copy, the old files and the unpacked ones.
    started.clear();
    // Lower case here, since the parameter is matched whatever its case.
    EXPECT_EQ(RunMain("update"), 0);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(fs::exists(UpdateFolder() + "UpdateVorlan"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + ".previous"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + "skins"));
    for (const char* kept : {"UpdateVorlan.zip", "UpdateVorlan.zip.sig", "next.zip.tmp", "next.zip.tmp.cfg"})
        EXPECT_TRUE(fs::exists(UpdateFolder() + kept)) << kept;
}

TEST_F(UpdateSwapTest, TheCopyUnpacksNothingOfAPackageWhoseSignatureFails)
{
    InstallOldProgram();
    DeliverSignedPackage();
    // Has the right length of 64 bytes, so it is refused for not fitting the package and not for
    // its size.
    Write(PackageFile() + ".sig", std::string(64, '\0'));
    // Returns 1 although the update was refused: the copy has started the old program and has to
    // end either way.
    EXPECT_EQ(RunCopy(), 1);
    EXPECT_FALSE(fs::exists(UpdateFolder() + "vorlanconfig.INI")) << "nothing unpacked";
    ExpectOldProgramStartingAgain();
}

TEST_F(UpdateSwapTest, ABrokenUnpackLeavesTheOldProgramInPlaceAndStarting)
{
    InstallOldProgram();
    // Stored without compression, so the run of 4096 bytes can be found in the package file and
    // one of them changed.
    DeliverSignedPackage([](Package& package) { package.StoredFile("data/big.bin", std::string(4096, 'd')); });
    // One stored byte of the entry spoilt, the whole package then signed: the signature holds, the
    // entry's check does not.
    std::string bytes = Read(PackageFile());
    const size_t at = bytes.find(std::string(4096, 'd'));
    ASSERT_NE(at, std::string::npos) << "stored uncompressed";
    bytes[at + 100] = 'X';
    Write(PackageFile(), bytes);
    // Without signing again, the signature check would refuse the package before the unpacking
    // under test is reached.
    publisher.Sign(PackageFile());

    EXPECT_EQ(RunCopy(), 1);
    EXPECT_FALSE(fs::exists(Root() + "data/big.bin"));
    ExpectOldProgramStartingAgain();
}

TEST_F(UpdateSwapTest, ASwitchThatFailsHalfwayPutsEveryReplacedFileBack)
{
    InstallOldProgram();
    // A plain file in the place of the folder makes it impossible to put plugins/new.so there, so
    // the switch fails after it has begun.
    Write(Root() + "plugins", "a file where the package has a folder");
    DeliverSignedPackage([](Package& package) { package.File("plugins/new.so", "plugin"); });
    EXPECT_EQ(RunCopy(), 1);
    EXPECT_EQ(Read(Root() + "plugins"), "a file where the package has a folder");
    ASSERT_EQ(reported.size(), 1u);
    // The text looked for means "program folder".
    EXPECT_NE(reported[0].find("程序目录"), std::string::npos) << reported[0];
    EXPECT_EQ(recorded, std::vector<std::string>{"1089 " + reported[0]}) << "the package's version";
    ExpectOldProgramStartingAgain();
}

TEST_F(UpdateSwapTest, ANewProgramThatCannotStartIsTakenBack)
{
    InstallOldProgram();
    DeliverSignedPackage();
    // Only the first start fails, which is that of the new program; the second, of the restored
    // old one, succeeds. Hence two records below.
    startFailures = 1;
    EXPECT_EQ(RunCopy(), 1);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].program, Root() + "Vorlan") << "the new program first";
    ExpectOldProgramStartingAgain();
}

TEST_F(UpdateSwapTest, ASwapWhoseProgramNeverStartedIsPutBackBeforeTheNext)
{
    // Built by hand as an unfinished earlier swap: .previous still exists, so the program in place
    // never got as far as clearing it.
    Write(Root() + "Vorlan", "never started");
    Write(Root() + "VorlanConfig.ini", "config of the never started");
    Write(UpdateFolder() + ".previous/Vorlan", "old program");
    Write(UpdateFolder() + ".previous/VorlanConfig.ini", "old config");
    DeliverSignedPackage();
    EXPECT_EQ(RunCopy(), 1);
    EXPECT_EQ(Read(Root() + "Vorlan"), "new program v2");
    // Had the earlier swap not been undone first, "never started" would now be the kept version
    // and the working program would be lost.
    EXPECT_EQ(Read(UpdateFolder() + ".previous/Vorlan"), "old program") << "the last one that started";
    EXPECT_EQ(Read(UpdateFolder() + ".previous/VorlanConfig.ini"), "old config");
}

TEST_F(UpdateSwapTest, EntriesLeadingOutOfTheFolderOrBeingLinksAreRefused)
{
    const std::string target = UpdateFolder();
    fs::create_directories(target);
    fs::create_directories(Root() + "outside");
    // A link already on disk inside the target: the entry names below look harmless and still lead
    // outside through it.
    fs::create_directory_symlink(Root() + "outside", target + "escape");
    const std::string packageFile = Root() + "package.zip";
    {
        Package package(packageFile);
        package.File("../evil.txt", "up one");
        package.File("sub/../../evil2.txt", "up through a folder");
        package.File("..\\evil3.txt", "up with a backslash");
        package.File("/tmp/absolute-evil.txt", "absolute");
        package.File("C:/evil4.txt", "drive letter");
        package.Link("link-to-passwd", "/etc/passwd");
        package.File("escape/evil5.txt", "through a link on disk");
        package.File("escape/sub/f.txt", "through a link on disk, into a new folder");
        package.File("fifo", "", S_IFIFO | 0644);
        package.File("good/./file.txt", "fine");
        ASSERT_TRUE(package.Close());
    }
    const UnzipResult result = UnzipToFolder(target, packageFile);
    // Of the ten entries only good/./file.txt is written, as good/file.txt. One refused entry does
    // not stop the others, but Complete() turns false.
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.failed, 9);
    EXPECT_FALSE(result.Complete());
    EXPECT_EQ(Read(target + "good/file.txt"), "fine");
    EXPECT_FALSE(fs::exists(Root() + "evil.txt"));
    EXPECT_FALSE(fs::exists(Root() + "evil2.txt"));
    EXPECT_FALSE(fs::exists(Root() + "evil3.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-evil.txt"));
    // symlink_status looks at the link itself; a plain exists() would follow it and test its
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + "link-to-passwd")));
    EXPECT_FALSE(fs::exists(Root() + "outside/evil5.txt"));
    EXPECT_FALSE(fs::exists(Root() + "outside/sub")) << "no folder is made through the link";
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + "fifo")));
    EXPECT_FALSE(UnzipToFolder(target, Root() + "missing.zip").opened);
}

TEST_F(UpdateSwapTest, ExtractionReplacesFilesAndLinksInThePackagesPlace)
{
    const std::string target = UpdateFolder();
    Write(target + "a.txt", "old");
    // A read-only file cannot be opened for writing by an ordinary user, so the old file has to be
    // replaced and not written into.
    fs::permissions(target + "a.txt", fs::perms::owner_read);
    Write(Root() + "secret", "keep me");
    // Writing through this link would overwrite the file outside; the link itself has to give way
    // to a regular file.
    fs::create_symlink(Root() + "secret", target + "b.txt");
    const std::string packageFile = Root() + "package.zip";
    {
        Package package(packageFile);
        package.File("a.txt", "new a");
        package.File("b.txt", "new b");
        ASSERT_TRUE(package.Close());
    }
    EXPECT_TRUE(UnzipToFolder(target, packageFile).Complete());
    EXPECT_EQ(Read(target + "a.txt"), "new a");
    EXPECT_FALSE(fs::is_symlink(target + "b.txt"));
    EXPECT_EQ(Read(target + "b.txt"), "new b");
    EXPECT_EQ(Read(Root() + "secret"), "keep me");
}

TEST(UpdateFilesTest, TempFilesAndFolderSearchDepth)
{
    // The case is ignored and the ending may go on after ".tmp", as in ".tmp.cfg" or ".tmp1", but
    // the dot is required.
    EXPECT_TRUE(IsTempFile("a.zip.tmp"));
    EXPECT_TRUE(IsTempFile("/x/A.ZIP.TMP.CFG"));
    EXPECT_TRUE(IsTempFile("a.tmp1"));
    EXPECT_FALSE(IsTempFile("a.zip"));
    EXPECT_FALSE(IsTempFile("tmp"));

    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    Write(root + "top.txt", "1");
    Write(root + "one/first.txt", "2");
    Write(root + "one/two/second.txt", "3");
    std::vector<std::string> files;
    // Depth 0 takes the folder itself and one level below it, so one/two/second.txt is not found.
    FindFilesRecursive(files, root, 0);
    // A folder is listed in no fixed order, so the result is sorted before comparing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{root + "one/first.txt", root + "top.txt"}));

    EXPECT_TRUE(DeleteFolderTree(root + "one/"));
    EXPECT_FALSE(fs::exists(root + "one"));
    EXPECT_EQ(GetFileSize64(root + "top.txt"), 1);
    // A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(GetFileSize64(root + "gone"), -1);
    EXPECT_EQ(IncludeTrailingBackslash("a"), "a/");
    // An empty path stays empty; adding a slash would turn it into the root folder.
    EXPECT_EQ(IncludeTrailingBackslash(""), "");
}

TEST(UpdateFilesTest, CleaningKeepsPackagesAndPartialDownloads)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Update/";
    Write(folder + "UpdateVorlan.ZIP", "package");
    Write(folder + "UpdateVorlan.ZIP.sig", "its signature");
    Write(folder + "b.tmp", "partial");
    Write(folder + "old.dll", "x");
    Write(folder + "sub/deep/file", "y");
    // The result tells whether the folder itself is gone. Files that are not kept are deleted even
    // when it is false.
    EXPECT_FALSE(CleanUpdateFolder(folder)) << "kept files keep the folder";
    EXPECT_TRUE(fs::exists(folder + "UpdateVorlan.ZIP"));
    EXPECT_TRUE(fs::exists(folder + "UpdateVorlan.ZIP.sig"));
    EXPECT_TRUE(fs::exists(folder + "b.tmp"));
    EXPECT_FALSE(fs::exists(folder + "old.dll"));
    EXPECT_FALSE(fs::exists(folder + "sub"));

    fs::remove(folder + "UpdateVorlan.ZIP");
    fs::remove(folder + "UpdateVorlan.ZIP.sig");
    fs::remove(folder + "b.tmp");
    // With the kept files removed, the now empty folder is deleted as well.
    EXPECT_TRUE(CleanUpdateFolder(folder));
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
