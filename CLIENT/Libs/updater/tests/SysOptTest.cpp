/*
 * Checks that the settings object reads its INI file, falls back to defaults, and writes values
 * back at the right moments. The fixture reads and writes the file directly, so a test can prepare
 * values before a TSysOpt is built and see what is stored while it is still alive. Some setters
 * write at once, others wait for Save, and destruction saves too, so several tests use a scope to
 * force that last write. Passwords pass through a codec and must not appear in the file as clear
 * text.
 */
#include "PrivateProfile.h"
#include "SecretStore.h"
#include "SysOpt.h"
#include "UpdatePackage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace updater;

namespace {

// A stand-in seal that is plainly not the clear text; "bad" values fail to open.
TPasswordCodec TestCodec()
{
    TPasswordCodec codec;
    codec.protect = [](std::string_view clear, std::string& sealed) {
        // Prefix plus reversed text: "hunter2" becomes "sealed:2retnuh", easy to check by eye and
        // not containing the original.
        sealed = "sealed:" + std::string(clear.rbegin(), clear.rend());
        return true;
    };
    codec.unprotect = [](std::string_view sealed, std::string& clear) {
        if (sealed.substr(0, 7) != "sealed:")
            return false;
        // Read backwards, the 7 characters of the prefix come last, so stopping 7 early leaves
        // just the clear text.
        clear.assign(sealed.rbegin(), sealed.rend() - 7);
        return true;
    };
    return codec;
}

class SysOptTest : public ::testing::Test {
protected:
    // Ends with a slash because file names are appended to it directly.
    std::string Folder() const { return dir.path().toStdString() + "/"; }
    std::string File() const { return Folder() + "SysOpt.ini"; }
    std::string Contents() const
    {
        std::ifstream in(File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Get(const char* section, const char* key) const
    {
        char buffer[256] = {};
        // The marker as default tells an absent key from one stored empty. Values longer than the
        // buffer would be cut.
        GetPrivateProfileString(section, key, "<missing>", buffer, sizeof buffer, File().c_str());
        return buffer;
    }
    void Put(const char* section, const char* key, const char* value) const
    {
        WritePrivateProfileString(section, key, value, File().c_str());
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SysOptTest, KeylessFileGivesDefaults)
{
    TSysOpt opt(Folder(), "SysOpt.ini", TestCodec());
    EXPECT_EQ(opt.BootPort(), 6100);
    EXPECT_EQ(opt.LocalDefaultPort(), 7100);
    EXPECT_TRUE(opt.ForceReGetIP());
    EXPECT_TRUE(opt.CheckDriverUpdate());
    EXPECT_EQ(opt.MaxDownTaskNum(), 50);
    EXPECT_EQ(opt.MaxUpTaskNum(), 5);
    EXPECT_EQ(opt.MaxUpSpeed(), -1);
    EXPECT_EQ(opt.CompVol(), 36044);
    EXPECT_EQ(opt.LiveUpdateType(), lutAuto);
    // The default has no slash at the end, unlike a folder given to SetDefaultDownDir, which gains
    // one.
    EXPECT_EQ(opt.DefaultDownDir(), Folder() + "Downloads");
    EXPECT_EQ(opt.DownDir(), Folder() + "Downloads");
    EXPECT_EQ(opt.DefaultFolder(), Folder() + "Downloads");
    EXPECT_TRUE(opt.BootIP().empty());
    EXPECT_EQ(opt.UserID(), 0u);
    EXPECT_EQ(opt.UpdateKey(), kDefaultUpdateKey);
}

TEST_F(SysOptTest, UpdateKeyIsReadButNeverWritten)
{
    EXPECT_EQ(TSysOpt::ReadUpdateKey(Folder(), "SysOpt.ini"), kDefaultUpdateKey) << "no file yet";
    {
        // Built and destroyed at once: the save on destruction must not put the default key into
        // the file.
        TSysOpt opt(Folder(), "SysOpt.ini", TestCodec());
    }
    EXPECT_EQ(Get("NormalSet", "UpdateKey"), "<missing>") << "the default stays out of the file";
    const std::string own(64, 'a');
    Put("NormalSet", "UpdateKey", own.c_str());
    // The temporary object is destroyed, and so saved, at the end of this statement; the next line
    // shows that the stored key survived it.
    EXPECT_EQ(TSysOpt(Folder(), "SysOpt.ini", TestCodec()).UpdateKey(), own);
    EXPECT_EQ(TSysOpt::ReadUpdateKey(Folder(), "SysOpt.ini"), own);
}

TEST_F(SysOptTest, ReadsStoredValues)
{
    Put("NormalSet", "BIP", "10.1.2.3");
    Put("NormalSet", "BPort", "6200");
    Put("NormalSet", "bsMsgVer", "-4");
    Put("NormalSet", "LiveUpdateType", "2");
    Put("AdvanceSet", "UserID", "123457");
    // The default user names the section that holds the personal settings, so AutoLogin below is
    // found under "alice".
    Put("Sysoptions", "DefaultUser", "alice");
    Put("alice", "AutoLogin", "1");
    Put("TransportSet", "DefaultDownDir", "/data/dl/");
    TSysOpt opt(Folder(), "SysOpt.ini", TestCodec());
    EXPECT_EQ(opt.BootIP(), "10.1.2.3");
    EXPECT_EQ(opt.BootPort(), 6200);
    EXPECT_EQ(opt.BroadcastMsgVer(), -4);
    EXPECT_EQ(opt.LiveUpdateType(), lutDisabled);
    EXPECT_EQ(opt.UserID(), 123457u);
    EXPECT_EQ(opt.UserSection(), "alice");
    EXPECT_TRUE(opt.AutoLogin());
    EXPECT_EQ(opt.LoginUserName(), "alice");
    EXPECT_EQ(opt.DownDir(), "/data/dl/");
}

// SetCompVol reaches the file immediately, while speed and user id wait for Save. The boot address
// is left out even by Save and needs SaveBootIP or, as the next test shows, destruction.
TEST_F(SysOptTest, SettersWriteAtOnceOthersOnlyOnSave)
{
    TSysOpt opt(Folder(), "SysOpt.ini", TestCodec());
    opt.SetCompVol(100);
    EXPECT_EQ(Get("Audio", "CompVol"), "100");
    opt.SetMaxUpSpeed(30);
    opt.SetUserID(99);
    opt.SetBootIP("10.0.0.9");
    EXPECT_EQ(Get("TransportSet", "MaxUpSpeed"), "<missing>");
    EXPECT_EQ(Get("AdvanceSet", "UserID"), "<missing>");
    opt.Save();
    EXPECT_EQ(Get("TransportSet", "MaxUpSpeed"), "30");
    EXPECT_EQ(Get("AdvanceSet", "UserID"), "99");
    EXPECT_EQ(Get("NormalSet", "BIP"), "<missing>");
    EXPECT_EQ(Get("NormalSet", "BPort"), "<missing>");
    opt.SaveBootIP();
    EXPECT_EQ(Get("NormalSet", "BIP"), "10.0.0.9");
}

TEST_F(SysOptTest, DestructionSavesEverything)
{
    {
        TSysOpt opt(Folder(), "SysOpt.ini", TestCodec());
        opt.SetBootIP("10.0.0.7");
        opt.SetBroadcastMsgVer(12);
        opt.SetDefaultDownDir("/x/y");
        EXPECT_EQ(opt.DefaultDownDir(), "/x/y/");
    }
    TSysOpt again(Folder(), "SysOpt.ini", TestCodec());
    EXPECT_EQ(again.BootIP(), "10.0.0.7");
    EXPECT_EQ(again.BroadcastMsgVer(), 12);
    EXPECT_EQ(again.DefaultDownDir(), "/x/y/");
}

TEST_F(SysOptTest, PasswordsAreStoredSealedAndNeverInClear)
{
    // Must be stored first, since the login password goes into the section named after this user.
    Put("Sysoptions", "DefaultUser", "bob");
    {
        TSysOpt opt(Folder(), "SysOpt.ini", TestCodec());
        opt.SetLoginPassword("hunter2");
        opt.SetProxyPassWord("proxy-secret");
        opt.Save();
        EXPECT_EQ(Get("bob", "LoginPassword"), "sealed:2retnuh");
    }
    // Searches the whole file after destruction, so clear text in another section would be noticed
    // too.
    EXPECT_EQ(Contents().find("hunter2"), std::string::npos);
    EXPECT_EQ(Contents().find("proxy-secret"), std::string::npos);
    TSysOpt again(Folder(), "SysOpt.ini", TestCodec());
    EXPECT_EQ(again.LoginPassword(), "hunter2");
    EXPECT_EQ(again.ProxyPassWord(), "proxy-secret");
}

// With an empty codec a stored value cannot be opened and reads as empty. A new password can still
// be used in memory, but destruction must not write it out.
TEST_F(SysOptTest, PasswordsWithoutCodecOrUnreadableStayOutOfTheFile)
{
    Put("Sysoptions", "DefaultUser", "bob");
    Put("bob", "LoginPassword", "not-sealed");
    {
        TSysOpt opt(Folder(), "SysOpt.ini", TPasswordCodec{});
        EXPECT_EQ(opt.LoginPassword(), "");
        opt.SetLoginPassword("hunter2");
        EXPECT_EQ(opt.LoginPassword(), "hunter2");
    }
    EXPECT_EQ(Contents().find("hunter2"), std::string::npos);
}

namespace {

// Returns the same key on each call, so what one TSysOpt seals a later one can open, and no real
// key store is involved.
class FixedKeyStore : public ISecretKeyStore {
public:
    bool LoadOrCreateKey(SecretKey& key) override
    {
        key.fill(0x5A);
        return true;
    }
};

} // namespace

TEST_F(SysOptTest, DefaultCodecSealsThroughTheSecretStore)
{
    // Has to come before the first TSysOpt here, which is built without a codec and so seals
    // through the default store.
    SetDefaultSecretKeyStore(std::make_unique<FixedKeyStore>());
    {
        TSysOpt opt(Folder(), "SysOpt.ini");
        opt.SetProxyPassWord("proxy-secret");
    }
    EXPECT_EQ(Contents().find("proxy-secret"), std::string::npos);
    // Values sealed by the default codec start with this marker, which shows that sealing took
    // place.
    EXPECT_EQ(Get("NormalSet", "ProxyPassword").substr(0, 3), "v1:");
    TSysOpt again(Folder(), "SysOpt.ini");
    EXPECT_EQ(again.ProxyPassWord(), "proxy-secret");
}
