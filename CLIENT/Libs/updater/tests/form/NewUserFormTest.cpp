/*
 * Drives the account form as a user would and checks what it sends, stores and reports, first for
 * registration and then for program updates. The fixture gives the form a host made of lambdas: a
 * clock the test can turn, a canned server answer and a record of requests. Message boxes go to
 * the scripted prompter, which keeps the questions for checking. Update notices reach the form as
 * window messages, and a restart request comes out as a message to its owner window. One test
 * replaces the canned host with a real data module and two local servers.
 */
#include "DataModule.h"
#include "FieldCodec.h"
#include "FormWiring.h"
#include "GbkText.h"
#include "NewUserForm.h"
#include "OwnerWindow.h"
#include "PrivateProfile.h"
#include "Registration.h"
#include "ScriptedPrompter.h"
#include "WindowTable.h"

#include "../UdpTestSupport.h"
#include "../UpdateSigning.h"
#include "../ZipPackage.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace updater;
namespace fs = std::filesystem;

namespace {

// Far from midnight UTC, so the minutes that the limit test adds stay within one day.
constexpr std::time_t kNoon = 1718452800; // a day at 12:00 UTC

// A field is a four-byte number followed by its text. 644 alone means success; 724 marks the field
// that carries the new account number.
std::vector<std::string> SuccessAnswer()
{
    return {EncodeInt32Text(644), EncodeInt32Text(724) + "88001234"};
}

class NewUserFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.path().toStdString() + "/";
        host.appFolder = folder;
        host.limitFile = folder + "config/SYSREGVORLAN.INI";
        // Clock and answer are read through the fixture at each call, so a test can change them
        // while a form is open.
        host.clock = [this] { return now; };
        host.requestFields = [this](const std::string& request, std::vector<std::string>& list) {
            requests.push_back(request);
            list = answer;
            // An empty answer stands for a server that did not reply, and the request is still
            // recorded.
            return !list.empty();
        };
        host.updateKey = signer.PublicKeyHex();
        // Package versions are judged against this: 1089 is newer, 1087 is older.
        host.ownVersion = 1088;
        host.programFolder = folder + "program/";
    }

    std::unique_ptr<TFrmNewUser> Make(HWND owner = 0) { return std::make_unique<TFrmNewUser>(host, owner); }

    // Looks a widget up by its object name, which is case-sensitive ("edtEmail" but "EdtNumber"),
    // and by its type. The pages are built at the first show, so most names are found only after
    // it.
    template <typename T> static T* Find(QWidget& form, const char* name)
    {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void Click(QWidget& form, const char* button) { QTest::mouseClick(Find<QPushButton>(form, button), Qt::LeftButton); }

    // Sends single key presses, so whatever the form does while a user types happens here too. The
    // old text is cleared first, as a test may fill the same field again.
    static void Type(QWidget& form, const char* edit, const QString& text)
    {
        QLineEdit* line = Find<QLineEdit>(form, edit);
        line->setFocus();
        line->clear();
        QTest::keyClicks(line, text);
    }

    // Fills the four pages and asks for a number, as a user does.
    void WalkToRegistration(TFrmNewUser& form, const QString& email = QStringLiteral("new.user@example.com"))
    {
        Type(form, "edtNickName", QStringLiteral("wang"));
        Click(form, "actNext");
        Type(form, "edtEmail", email);
        Click(form, "actNext");
        Click(form, "actNext");
        Type(form, "edtPassword", QStringLiteral("s3cret"));
        Type(form, "edtPassword2", QStringLiteral("s3cret"));
        Click(form, "actNext");
    }

    vortest::TempHome home;
    std::string folder;
    TNewUserFormHost host;
    std::time_t now = kNoon;
    std::vector<std::string> answer = SuccessAnswer();
    std::vector<std::string> requests;
    CScriptedPrompter prompter;
    updatertest::UpdateSigner signer;
};

} // namespace

TEST(EmailCheck, Cases)
{
    struct Case {
        std::string email;
        const char* code;
    };
    // 78 letters and the 12 characters of "@example.com" make 90, which passes. The last case has
    // 96 + 5 = 101 characters and is too long. An empty address passes here, so the form has to
    // refuse it by itself.
    const std::string ninety = std::string(78, 'a') + "@example.com";
    ASSERT_EQ(ninety.size(), 90u);
    for (const Case& c : {Case{"a@b.cn", "0"}, Case{"", "0"}, Case{"a@b", "-41"}, Case{"a b@c.cn", "-41"},
                          Case{ninety, "0"}, Case{std::string(96, 'a') + "@b.cn", "-42"}})
        EXPECT_EQ(CheckEmail(c.email), c.code) << c.email;
}

TEST(RegistrationRequest, FieldsInOrder)
{
    TRegistrationData data;
    // The blanks around nickname and password must be gone in the request.
    data.nickName = " nick ";
    data.birthMonth = "3";
    data.birthDay = "5";
    data.password = " pw ";
    std::vector<std::string> fields;
    const std::string request = BuildRegisterRequest(data);
    EXPECT_EQ(DecodeInt32Text(request), 4);
    // The request opens with a four-byte number that is not part of the fields, so decoding starts
    // behind it.
    DecodeFields(std::string_view(request).substr(4), fields, true, 0);
    ASSERT_EQ(fields.size(), 20u);
    EXPECT_EQ(DecodeInt32Text(fields[0]), 598);
    EXPECT_EQ(fields[1].substr(4), "nick");
    // Year, month and day are joined without padding: the default 1900, then "3" and "5". Without
    // month and day only the year remains, as checked below.
    EXPECT_EQ(fields[3].substr(4), "190035");
    EXPECT_EQ(DecodeInt32Text(fields[18]), 552);
    EXPECT_EQ(fields[18].substr(4), "pw");
    EXPECT_EQ(DecodeInt32Text(fields[19]), 612);
    TRegistrationData none;
    fields.clear();
    DecodeFields(std::string_view(BuildRegisterRequest(none)).substr(4), fields, true, 0);
    EXPECT_EQ(fields[3].substr(4), "1900");
}

TEST(RegistrationAnswer, Kinds)
{
    using K = TRegistrationAnswer::Kind;
    EXPECT_EQ(ReadRegistrationAnswer(SuccessAnswer()).kind, K::Success);
    EXPECT_EQ(ReadRegistrationAnswer(SuccessAnswer()).number, "88001234");
    // 725 is not the number's field, so its text must not be taken for a number. The kind still
    // comes from 644.
    const TRegistrationAnswer unnamed = ReadRegistrationAnswer({EncodeInt32Text(644), EncodeInt32Text(725) + "x"});
    EXPECT_EQ(unnamed.kind, K::Success) << "644 without the number's field";
    EXPECT_EQ(unnamed.number, "");
    // Without 644 the second item decides. -51 and -53 have kinds of their own, and other codes, a
    // missing item or no answer at all count as a plain failure.
    EXPECT_EQ(ReadRegistrationAnswer({EncodeInt32Text(1), "-51"}).kind, K::EmailTaken);
    EXPECT_EQ(ReadRegistrationAnswer({EncodeInt32Text(1), "-53"}).kind, K::Suspended);
    EXPECT_EQ(ReadRegistrationAnswer({EncodeInt32Text(1), "-7"}).kind, K::Failed);
    EXPECT_EQ(ReadRegistrationAnswer({EncodeInt32Text(1)}).kind, K::Failed) << "no items";
    EXPECT_EQ(ReadRegistrationAnswer({}).kind, K::Failed) << "no answer";
}

TEST_F(NewUserFormTest, NextWaitsForANicknameAndPagesCheckTheirFields)
{
    auto form = Make();
    form->show();
    QPushButton* next = Find<QPushButton>(*form, "actNext");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*form, "actPrior")->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("申请沃澜帐号(共4步) - 第1步"));
    Type(*form, "edtNickName", QStringLiteral("n"));
    EXPECT_TRUE(next->isEnabled());
    Click(*form, "actNext");
    EXPECT_EQ(form->Page(), 1);
    Click(*form, "actNext");
    EXPECT_EQ(form->Page(), 1) << "an empty e-mail stays";
    Type(*form, "edtEmail", QStringLiteral("a@b"));
    Click(*form, "actNext");
    EXPECT_EQ(form->Page(), 1);
    // One question for the empty address and one for "a@b", so each refusal asks exactly once.
    ASSERT_EQ(prompter.Questions().size(), 2u);
    EXPECT_TRUE(prompter.Questions()[1].text.startsWith(QStringLiteral("电子邮件输入格式不正确!")));
    Type(*form, "edtEmail", QStringLiteral("A@B.CN"));
    EXPECT_EQ(Find<QLineEdit>(*form, "edtEmail")->text(), QStringLiteral("a@b.cn")) << "typed in lower case";
    Click(*form, "actNext");
    Click(*form, "actNext");
    EXPECT_EQ(form->Page(), 3);
    Type(*form, "edtPassword", QStringLiteral("one"));
    Type(*form, "edtPassword2", QStringLiteral("two"));
    Click(*form, "actNext");
    EXPECT_EQ(form->Page(), 3);
    EXPECT_TRUE(prompter.Questions().back().text.startsWith(QStringLiteral("密码出错")));
    // The page checks stopped every attempt, so nothing may have gone to the server.
    EXPECT_TRUE(requests.empty());
}

TEST_F(NewUserFormTest, ChoicesFollowTheCountryAndProvince)
{
    auto form = Make();
    EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("edtProvince")), nullptr) << "pages come with the first show";
    form->show();
    QComboBox* province = Find<QComboBox>(*form, "edtProvince");
    QComboBox* city = Find<QComboBox>(*form, "edtCity");
    EXPECT_EQ(province->count(), 36);
    // Choosing a province fills the city list. The checks start at index 1 and leave the first
    // entry open.
    province->setCurrentIndex(1);
    EXPECT_EQ(city->itemText(1), QStringLiteral("东城"));
    EXPECT_EQ(city->itemText(2), QStringLiteral("西城"));
    // Another country has no provinces in the form, so the list must be emptied and not keep the
    // old ones.
    Find<QComboBox>(*form, "edtCountry")->setCurrentIndex(1);
    EXPECT_EQ(province->count(), 0);
}

TEST_F(NewUserFormTest, ARegistrationHandsNumberAndPasswordBack)
{
    vortest::LogCapture log;
    auto form = Make();
    // The "x" tells a buffer that was filled from one left alone.
    char number[100] = "x";
    char password[100] = "x";
    // ShowNewUser() returns only when the form is closed, so the user's steps are queued
    // beforehand and run inside its event loop.
    QTimer::singleShot(0, form.get(), [&] {
        WalkToRegistration(*form);
        EXPECT_EQ(form->Page(), 5);
        EXPECT_EQ(Find<QLineEdit>(*form, "EdtNumber")->text(), QStringLiteral("88001234"));
        EXPECT_FALSE(Find<QPushButton>(*form, "actNext")->isVisible());
        // On the last page the cancel button serves as the finish button, so it keeps its object
        // name and changes only its text.
        QPushButton* finish = Find<QPushButton>(*form, "actCancel");
        EXPECT_EQ(finish->text(), QStringLiteral("完成(&F)"));
        QTest::mouseClick(finish, Qt::LeftButton);
    });
    EXPECT_EQ(form->ShowNewUser(number, password), 1);
    EXPECT_STREQ(number, "88001234");
    EXPECT_STREQ(password, "s3cret");
    ASSERT_EQ(requests.size(), 1u);
    // The password travels in field 552, directly behind the field's number.
    EXPECT_NE(requests[0].find(EncodeInt32Text(552) + "s3cret"), std::string::npos);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << "the password is never logged";
}

// The server's success without the number's field: the account was made, so the form says so and counts
// it; the empty number is what the main program then ignores.
TEST_F(NewUserFormTest, ASuccessWithoutTheNumberStillCountsAsRegistered)
{
    answer = {EncodeInt32Text(644)};
    auto form = Make();
    form->show();
    WalkToRegistration(*form);
    EXPECT_EQ(form->Page(), 5);
    EXPECT_TRUE(form->Registered());
    EXPECT_EQ(Find<QLineEdit>(*form, "EdtNumber")->text(), QString());
    std::ifstream in(host.limitFile);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Count=1"), std::string::npos) << text;
}

TEST_F(NewUserFormTest, CancellingReturnsNothing)
{
    auto form = Make();
    char number[100] = "x";
    char password[100] = "x";
    // Cancelling on the first page must return 0 and leave the caller's buffer as it was.
    QTimer::singleShot(0, form.get(), [&] { Click(*form, "actCancel"); });
    EXPECT_EQ(form->ShowNewUser(number, password), 0);
    EXPECT_STREQ(number, "x");
}

TEST_F(NewUserFormTest, ATakenEmailGoesBackToTheContactPage)
{
    answer = {EncodeInt32Text(1), "-51"};
    auto form = Make();
    form->show();
    WalkToRegistration(*form);
    EXPECT_EQ(form->Page(), 1);
    EXPECT_TRUE(prompter.Questions().back().text.startsWith(QStringLiteral("该电子邮件已被注册")));
    EXPECT_FALSE(form->Registered());

    answer = {EncodeInt32Text(1), "-53"};
    // The form keeps what was typed, so three clicks lead from the contact page through the
    // password page to a second request.
    Click(*form, "actNext");
    Click(*form, "actNext");
    Click(*form, "actNext");
    EXPECT_EQ(form->Page(), 5);
    // Page 5 shows failures as well as successes; the text in the number field tells them apart.
    // Going back from there leads to the first page, not to the one before.
    EXPECT_EQ(Find<QLineEdit>(*form, "EdtNumber")->text(), QStringLiteral("失败!!"));
    answer.clear();
    Click(*form, "actPrior");
    EXPECT_EQ(form->Page(), 0);
}

TEST_F(NewUserFormTest, OneRegistrationAMinuteAndTenADay)
{
    auto form = Make();
    form->show();
    WalkToRegistration(*form);
    ASSERT_TRUE(form->Registered());
    const size_t sent = requests.size();

    auto second = Make();
    second->show();
    // The clock has not moved since the first registration, so this one falls within the same
    // minute.
    WalkToRegistration(*second);
    EXPECT_EQ(requests.size(), sent) << "refused before anything is sent";
    EXPECT_TRUE(prompter.Questions().back().text.startsWith(QStringLiteral("为了保证沃澜平台资源")));

    // Nine more make ten with the first. Exactly 60 seconds apart is enough, and the refused
    // attempt must not count, or the last of these would be turned away. Each uses a new form, so
    // the count has to outlive a form; it is kept in the limit file.
    for (int i = 0; i < 9; ++i) {
        now += 60;
        auto next = Make();
        next->show();
        WalkToRegistration(*next);
        ASSERT_TRUE(next->Registered()) << i;
    }
    now += 60;
    // A minute has passed again, so only the daily limit can refuse this one.
    auto eleventh = Make();
    eleventh->show();
    WalkToRegistration(*eleventh);
    EXPECT_FALSE(eleventh->Registered());
    EXPECT_TRUE(prompter.Questions().back().text.startsWith(QStringLiteral("您今天注册了太多的帐号了")));
    // The mask keeps the bits of the message box type that choose the icon.
    EXPECT_EQ(prompter.Questions().back().type & 0xF0, MB_ICONERROR);

    now += 24 * 3600;
    auto tomorrow = Make();
    tomorrow->show();
    WalkToRegistration(*tomorrow);
    EXPECT_TRUE(tomorrow->Registered());
    std::ifstream in(host.limitFile);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The count starts over on a new day instead of going on from ten.
    EXPECT_NE(text.find("Count=1"), std::string::npos) << text;
}

TEST_F(NewUserFormTest, TheUpdateNoticeStartsBothDownloadsOnce)
{
    std::vector<std::string> added;
    bool started = false;
    // Nothing is fetched from this address: the two task functions only note what they were asked
    // for.
    host.updateAddress = [] { return std::string("http://127.0.0.1:1/UpdateVorlan.zip"); };
    host.addUpdateTask = [&](const std::string& address) {
        added.push_back(address);
        return true;
    };
    host.addSignatureTask = [&](const std::string& address, const std::string& saved) {
        added.push_back(address + " " + saved);
        return true;
    };
    host.updateStarted = [&] { return started; };
    host.setUpdateStarted = [&] { started = true; };
    fs::create_directories(folder + "Update/old");
    std::ofstream(folder + "Update/old/stale.txt") << "old";
    auto form = Make();
    SendMessage(form->Handle(), TFrmNewUser::kMsgNewVersion, 0, 0);
    // SendMessage returns after the form has handled the message, so the started flag is already
    // set when the second notice comes, and no further tasks may be added.
    SendMessage(form->Handle(), TFrmNewUser::kMsgNewVersion, 0, 0);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], "http://127.0.0.1:1/UpdateVorlan.zip");
    // The signature's address is the package's with ".sig" added, and it is saved in the update
    // folder beside the package.
    EXPECT_EQ(added[1], "http://127.0.0.1:1/UpdateVorlan.zip.sig " + folder + "Update/UpdateVorlan.zip.sig");
    EXPECT_FALSE(fs::exists(folder + "Update/old/stale.txt")) << "the folder is emptied first";
}

TEST_F(NewUserFormTest, OnlyASignedNewerWholePackageReachesTheUpdateFolder)
{
    struct Case {
        const char* name;
        bool sign;
        const char* entry;
        const char* version;
        bool programFolderWritable;
        const char* reason; // nullptr: applied
    };
    // Each refused case differs from the first in one point, so the reason shown can come only
    // from that point.
    const Case cases[] = {
        {"signed", true, "UpdateVorlan", "1089", true, nullptr},
        {"unsigned", false, "UpdateVorlan", "1089", true, "签名校验失败"},
        {"leading out", true, "../x", "1089", true, "无法完整解开"},
        {"rollback", true, "UpdateVorlan", "1087", true, "版本不比当前版本新"},
        {"no version", true, "UpdateVorlan", nullptr, true, "没有注明版本"},
        {"no program", true, "readme2.txt", "1089", true, "没有新版本的程序"},
        {"program folder read-only", true, "UpdateVorlan", "1089", false, "不能写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerWindow owner;
        host.canWriteFolder = [&](const std::string& checked) {
            EXPECT_EQ(checked, host.programFolder);
            return c.programFolderWritable;
        };
        host.announcedVersion = [] { return 1089; };
        auto form = Make(owner.handle);
        // Package, unpacked files and the remembered failed version of the case before would
        // otherwise decide this one.
        fs::remove_all(folder + "Update");
        fs::remove(folder + "SysOpt.ini");
        fs::create_directories(folder + "Update");
        const std::string package = form->PackageFile();
        {
            updatertest::Package zip(package);
            // A harmless entry placed first. If a package is refused, even this one must not be
            // left in the update folder.
            zip.File("readme.txt", "new version");
            zip.File(c.entry, "program");
            if (c.version)
                zip.File("UpdateVersion", c.version);
            ASSERT_TRUE(zip.Close());
        }
        // Signing comes after Close(), since the signature must cover the finished file. The
        // unsigned case still gets a signature file, one with wrong content, so the check itself
        // has to fail and not the search for the file.
        if (c.sign)
            signer.Sign(package);
        else
            std::ofstream(package + ".sig") << std::string(64, 'x');
        prompter.AnswerMessageBox(IDOK);
        const size_t asked = prompter.Questions().size();
        // Both downloads report their arrival: the user is told once.
        SendMessage(form->Handle(), TFrmNewUser::kMsgUpdateTask, TFrmNewUser::kUpdateFinished, 1);
        SendMessage(form->Handle(), TFrmNewUser::kMsgUpdateTask, TFrmNewUser::kUpdateFinished, 1);
        // Lets work that the messages left in the queue run before the questions are counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(prompter.Questions().size(), asked + 1);
        const bool applied = c.reason == nullptr;
        EXPECT_EQ(fs::exists(folder + "Update/readme.txt"), applied);
        // "../x" seen from the update folder would land here.
        EXPECT_FALSE(fs::exists(folder + "x"));
        // The owner is asked for a restart exactly once when the package is applied, and gets no
        // message otherwise.
        EXPECT_EQ(owner.messages == std::vector<UINT>{TFrmNewUser::kMsgRestart}, applied);
        const auto& told = prompter.Questions().back();
        // The default 0 stands for no failed version on record.
        const int failed = GetPrivateProfileInt("NormalSet", "FailedUpdateVersion", 0, (folder + "SysOpt.ini").c_str());
        if (applied) {
            EXPECT_EQ(told.caption, QStringLiteral("升级成功"));
            EXPECT_EQ(failed, 0);
            continue;
        }
        EXPECT_EQ(told.caption, QStringLiteral("升级失败"));
        EXPECT_TRUE(told.text.contains(QString::fromUtf8(c.reason))) << told.text.toStdString();
        // In the rollback case too this is the announced 1089, not the 1087 found in the package.
        // Remembering it keeps the form from fetching the same version again.
        EXPECT_EQ(failed, 1089) << "the announced version is kept as failed";
        EXPECT_FALSE(fs::exists(package)) << "the refused package goes";
        EXPECT_FALSE(fs::exists(package + ".sig"));
    }
}

TEST_F(NewUserFormTest, AVersionThatFailedIsNotFetchedAgain)
{
    int added = 0;
    bool started = false;
    int announced = 1089;
    host.updateAddress = [] { return std::string("http://127.0.0.1:1/UpdateVorlan.zip"); };
    host.addUpdateTask = [&](const std::string&) { return ++added > 0; };
    host.addSignatureTask = [&](const std::string&, const std::string&) { return true; };
    host.updateStarted = [&] { return started; };
    host.setUpdateStarted = [&] { started = true; };
    host.announcedVersion = [&] { return announced; };
    // Written before the form is made, as if an earlier run had failed with 1089.
    WritePrivateProfileString("NormalSet", "FailedUpdateVersion", "1089", (folder + "SysOpt.ini").c_str());
    {
        auto form = Make();
        SendMessage(form->Handle(), TFrmNewUser::kMsgNewVersion, 0, 0);
        EXPECT_EQ(added, 0);
    }
    // Cleared so that the version alone decides whether the second form fetches.
    started = false;
    announced = 1090;
    auto form = Make();
    SendMessage(form->Handle(), TFrmNewUser::kMsgNewVersion, 0, 0);
    EXPECT_EQ(added, 1) << "a newer version is fetched";
}

// The whole road: the server announces a newer version, the package and its signature come from a web
// server, and the form unpacks the package and asks the main window for a restart.
TEST_F(NewUserFormTest, AnAnnouncedUpdateArrivesAndAsksForARestart)
{
    const std::string files = folder + "served/";
    fs::create_directories(files);
    {
        updatertest::Package zip(files + "UpdateVorlan.zip");
        zip.File("UpdateVorlan", "new program");
        zip.File("UpdateVersion", "1089");
        ASSERT_TRUE(zip.Close());
    }
    signer.Sign(files + "UpdateVorlan.zip");
    // The web server starts first, because its port is part of the address that the update server
    // announces.
    vortest::Fixture web("http_peer.py", {"--files", QString::fromStdString(files)});
    ASSERT_TRUE(web.started());
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/UpdateVorlan.zip").arg(web.port());
    vortest::Fixture server("updater_server.py",
                            {"--session", "--all-groups", "--newest-version", "1089", "--update-address", address});
    ASSERT_TRUE(server.started());

    const std::string ini = folder + "SysOpt.ini";
    // The settings are in place before the data module is made. They lead it to the local server
    // and make it accept the test signer's key.
    WritePrivateProfileString("NormalSet", "BPort", std::to_string(server.port()).c_str(), ini.c_str());
    WritePrivateProfileString("NormalSet", "DefaultPort", std::to_string(updatertest::FreeUdpPort()).c_str(),
                              ini.c_str());
    WritePrivateProfileString("NormalSet", "UpdateKey", signer.PublicKeyHex().c_str(), ini.c_str());
    TDataModuleSetup setup;
    setup.appFolder = folder;
    setup.registrationHosts = {"127.0.0.1"};
    setup.bindAddress = updatertest::Loopback();
    setup.localAddresses = [] { return std::vector<uint32_t>{updatertest::Loopback()}; };
    auto dm = std::make_unique<TDM>(std::move(setup));
    OwnerWindow owner;
    // The form gets a function that looks up the data module and not the module itself, so after
    // the reset below it finds a null pointer.
    TFrmNewUser form(DataModuleFormHost([&] { return dm.get(); }, folder), owner.handle);
    WireUpdateNotices(*dm, form.Handle());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Network and form both need the event loop, so the wait runs it in steps of at most 50 ms.
    // The first message to the owner ends it; a minute without one lets the checks below fail.
    while (owner.messages.empty() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The notices point at the form's window, so they are disconnected before the data module and
    // the form go away.
    UnwireUpdateNotices(*dm);
    dm.reset();
    EXPECT_EQ(owner.messages, std::vector<UINT>{TFrmNewUser::kMsgRestart});
    EXPECT_TRUE(fs::exists(folder + "Update/UpdateVorlan"));
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("升级成功"));
}

// Writes the form's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(NewUserFormTest, Screenshot)
{
    const QByteArray shots = qgetenv("VOR_SCREENSHOT_DIR");
    // Skipped unless a folder is named, so ordinary runs write no picture.
    if (shots.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    auto form = Make();
    form->show();
    Find<QLineEdit>(*form, "edtNickName")->setText(QStringLiteral("小王"));
    Find<QComboBox>(*form, "edtProvince")->setCurrentIndex(1);
    form->grab().save(QString::fromLocal8Bit(shots) + "/new-user-form.png");
}
