#include "PortraitManager.h"

#include "AppFolder.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "PortraitCtrl.h"
#include "PrivateProfile.h"
#include "UserSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The longest file name or count the head lists give.
constexpr DWORD kNameCapacity = 64;

std::string ReadListValue(const std::string& ini, const char* section, const std::string& key)
{
    char value[kNameCapacity] = {};
    GetPrivateProfileString(section, key.c_str(), "", value, sizeof value, ini.c_str());
    return value;
}

std::string NumberedKey(const char* format, int number)
{
    char key[32] = {};
    std::snprintf(key, sizeof key, format, number);
    return key;
}

QString SystemHeadFile(const std::string& ini, int number)
{
    const std::string name = ReadListValue(ini, kSystemHeadSection, NumberedKey("userhead%d", number));
    if (name.empty())
        return {};
    return QString::fromStdString(GetAppPath("UserHead/")) + GbkToQString(name);
}

QString UserHeadFolder(std::uint32_t loginUid)
{
    return QString::fromStdString(GetAppFolder()) + QStringLiteral("Users/%1/UserHead/").arg(loginUid);
}

// A portrait record's field; empty when the record lacks it.
std::string RecordField(const char* record, const char* key)
{
    char value[128] = {};
    if (CommandMessageGetField(record, key, value, sizeof value) != 1)
        return {};
    return value;
}

// The closure of every store access of the manager: the store of the signed-in user, open while it lives.
class UserStoreScope {
public:
    explicit UserStoreScope(std::uint32_t uid) : m_uid(uid), m_open(OpenUserStore(uid)) {}
    ~UserStoreScope()
    {
        if (m_open)
            CloseUserStore(m_uid);
    }
    UserStoreScope(const UserStoreScope&) = delete;
    UserStoreScope& operator=(const UserStoreScope&) = delete;
    bool IsOpen() const { return m_open; }

private:
    std::uint32_t m_uid;
    bool m_open;
};

} // namespace

CPortraitManager::CPortraitManager(std::uint32_t loginUid) : m_loginUid(loginUid) {}

void CPortraitManager::LoadOwnPortrait()
{
    UserStoreScope store(m_loginUid);
    if (!store.IsOpen())
        return;
    char record[512] = {};
    if (!GetLoginPortraitParam(m_loginUid, record, sizeof record) || RecordField(record, "imgtype").empty()) {
        UseSystemHead(0);
        return;
    }
    const int number = std::atoi(RecordField(record, "imgno").c_str());
    if (RecordField(record, "imgtype") != "system" && GetUserImagePath(number)) {
        m_ownIsUserDefined = true;
        m_ownNumber = number;
        return;
    }
    UseSystemHead(RecordField(record, "imgtype") == "system" ? number : 0);
}

void CPortraitManager::UseSystemHead(int number)
{
    m_ownIsUserDefined = false;
    m_ownNumber = number;
    m_ownPath = GetSystemHeadPath(number);
}

QString CPortraitManager::GetSystemHeadPath(int number)
{
    const std::string ini = GetAppPath(kSystemHeadList);
    const int count = std::atoi(ReadListValue(ini, kSystemHeadSection, "count").c_str());
    if (count <= 0 || count >= kSystemHeadLimit)
        return {};
    const QString wanted = SystemHeadFile(ini, number);
    if (PortraitFileExists(wanted))
        return wanted;
    for (int i = 0; i < count; ++i) {
        const QString path = SystemHeadFile(ini, i);
        if (PortraitFileExists(path))
            return path;
    }
    return {};
}

bool CPortraitManager::GetUserImagePath(int number)
{
    const QString folder = UserHeadFolder(m_loginUid) + QStringLiteral("UserImage/");
    const std::string ini = (folder + QStringLiteral("user_define_image.ini")).toStdString();
    const std::string name = ReadListValue(ini, "user_define_image", NumberedKey("user_def%d", number));
    if (name.empty())
        return false;
    const QString file = GbkToQString(name);
    const QString path = folder + file;
    QString extension;
    GetPortraitFileExtension(file, extension);
    const bool picture = extension == QLatin1String("gif") || extension == QLatin1String("bmp")
        || extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    const QFileInfo info(path);
    if (!picture || !info.isFile())
        return false;
    m_ownImageFile = file;
    m_ownExtension = extension;
    m_ownPath = path;
    m_ownImageDate = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_ownImageSize = info.size();
    return true;
}

QString CPortraitManager::GetContactPortrait(std::uint32_t uid) const
{
    UserStoreScope store(m_loginUid);
    if (!store.IsOpen())
        return {};
    char record[512] = {};
    const bool stored = GetContactPortraitParam(m_loginUid, uid, record, sizeof record);
    if (stored && RecordField(record, "imgtype") == "user") {
        const QDir folder(UserHeadFolder(m_loginUid));
        const QStringList copies =
            folder.entryList({QStringLiteral("%1.*").arg(uid)}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        return copies.isEmpty() ? QString() : folder.filePath(copies.first());
    }
    return GetSystemHeadPath(stored ? std::atoi(RecordField(record, "imgno").c_str()) : 0);
}
