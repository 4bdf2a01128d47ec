/*
 * Keeps the signed-in user's portrait choice and exchanges portraits with other users over the
 * server and a file relay. CheckContactPortrait asks a contact and notes it in m_asked;
 * OnPortraitPut takes the answer and either shows a system head or starts a download that
 * OnDownloadDone completes. The other way round, OnPortraitGet checks a request and AnswerRequest
 * replies, uploading the own image if needed. Running transfers sit in m_incoming and m_outgoing,
 * one per user, and their results are queued to m_context so that the maps are not changed from a
 * transfer's callback.
 */
#include "PortraitManager.h"

#include "AppFolder.h"
#include "CTcpSwhFile.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MessageWriter.h"
#include "PortraitCtrl.h"
#include "PortraitHost.h"
#include "PrivateProfile.h"
#include "RelayControlBuilders.h"
#include "UserSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QObject>
#include <QUuid>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

Q_LOGGING_CATEGORY(lcPortraitExchange, "vorlan.services.portrait.exchange")

namespace {

// The longest file name or count the head lists give.
constexpr DWORD kNameCapacity = 64;

std::string ReadListValue(const std::string& ini, const char* section, const std::string& key)
{
    char value[kNameCapacity] = {};
    GetPrivateProfileString(section, key.c_str(), "", value, sizeof value, ini.c_str());
    return value;
}

// The format must take exactly one int, and the finished key must fit into 31 characters.
std::string NumberedKey(const char* format, int number)
{
    char key[32] = {};
    std::snprintf(key, sizeof key, format, number);
    return key;
}

// Gives the path the list names, without looking whether the file is there. A number the list
// lacks gives an empty path.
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
    // A missing and an empty field look the same to the callers.
    if (CommandMessageGetField(record, key, value, sizeof value) != 1)
        return {};
    return value;
}

// Stands for "no date": it goes out with system heads and with requests for contacts that have no
// usable stored date.
constexpr char kNullDate[] = "0000-00-00 00:00:00";
constexpr char kDateFormat[] = "yyyy-MM-dd HH:mm:ss";

// Expects lower case, as GetPortraitFileExtension delivers it. It guards both the own image and
// the files peers offer.
bool IsPortraitExtension(const QString& extension)
{
    return extension == QLatin1String("gif") || extension == QLatin1String("bmp")
        || extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
}

// A date of the exchange: the null date or a real "%Y-%m-%d %H:%M:%S".
bool IsPortraitDate(const std::string& date)
{
    if (date == kNullDate)
        return true;
    return date.size() == 19
        && QDateTime::fromString(QString::fromLatin1(date.c_str()), QLatin1String(kDateFormat)).isValid();
}

// A whole decimal number from lowest to highest; false for anything else, signs and blanks included.
bool ParseNumber(const std::string& text, std::int64_t lowest, std::int64_t highest, std::int64_t& value)
{
    // Eighteen digits always fit into 64 bits, so the range check below works on the true value.
    if (text.empty() || text.size() > 18)
        return false;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && value >= lowest && value <= highest;
}

std::string PortraitTid(std::uint32_t uid)
{
    return "portr_" + std::to_string(uid);
}

// The closure of every store access of the manager: the store of the signed-in user, open while it lives.
class UserStoreScope {
public:
    // The destructor closes the store only if this opening succeeded, so a failed opening is not
    // paired with a close.
    explicit UserStoreScope(std::uint32_t uid) : m_uid(uid), m_open(OpenUserStore(uid)) {}
    ~UserStoreScope()
    {
        if (m_open)
            CloseUserStore(m_uid);
    }
    // A copy would close the same store a second time.
    UserStoreScope(const UserStoreScope&) = delete;
    UserStoreScope& operator=(const UserStoreScope&) = delete;
    bool IsOpen() const { return m_open; }

private:
    std::uint32_t m_uid;
    bool m_open;
};

} // namespace

// m_context belongs to the constructing thread, so queued transfer results run there. Qt drops
// calls still pending when it is destroyed, which keeps a late result from reaching a dead
// manager.
CPortraitManager::CPortraitManager(std::uint32_t loginUid) : m_loginUid(loginUid), m_context(std::make_unique<QObject>())
{
}

CPortraitManager::~CPortraitManager()
{
    // The transfers end (and join their threads) before the object their results are queued to.
    m_incoming.clear();
    m_outgoing.clear();
}

// A record of type "system" gives that head; another type gives the own image if its file is still
// usable, and otherwise head 0. So a "user" record with number 3 whose file is gone ends at head
// 0, not head 3. If the store does not open, the members stay as they were.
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
    // On success GetUserImagePath has already set path, file name, date and size, so only kind and
    // number remain to be set.
    if (RecordField(record, "imgtype") != "system" && GetUserImagePath(number)) {
        m_ownIsUserDefined = true;
        m_ownNumber = number;
        return;
    }
    UseSystemHead(RecordField(record, "imgtype") == "system" ? number : 0);
}

// The number is kept as asked, even when GetSystemHeadPath falls back to the file of another head.
void CPortraitManager::UseSystemHead(int number)
{
    m_ownIsUserDefined = false;
    m_ownNumber = number;
    m_ownPath = GetSystemHeadPath(number);
}

std::vector<std::pair<int, QString>> CPortraitManager::SystemHeads()
{
    const std::string ini = GetAppPath(kSystemHeadList);
    const int count = std::atoi(ReadListValue(ini, kSystemHeadSection, "count").c_str());
    std::vector<std::pair<int, QString>> heads;
    // A count at or over the limit is taken as a broken list and gives no heads at all.
    if (count >= kSystemHeadLimit)
        return heads;
    for (int i = 0; i < count; ++i) {
        const QString path = SystemHeadFile(ini, i);
        // Heads without a file are skipped but the numbers are not closed up: if file 1 of three
        // is missing, the pairs are numbered 0 and 2.
        if (PortraitFileExists(path))
            heads.emplace_back(i, path);
    }
    return heads;
}

// Falls back to the first head whose file exists: if head 7 has no file and head 0 has none
// either, head 1 is returned. The result is empty only when the list is unusable or none of its
// files exists.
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

// The members change only after the checks have passed, so a failure leaves the previous image's
// data whole.
bool CPortraitManager::GetUserImagePath(int number)
{
    const QString folder = UserHeadFolder(m_loginUid) + QStringLiteral("UserImage/");
    const std::string ini = (folder + QLatin1String(kOwnImageList)).toStdString();
    const std::string name = ReadListValue(ini, kOwnImageSection, NumberedKey("user_def%d", number));
    if (name.empty())
        return false;
    const QString file = GbkToQString(name);
    const QString path = folder + file;
    QString extension;
    // The result can be ignored: without a dot the extension stays empty, and the check below
    // refuses that.
    GetPortraitFileExtension(file, extension);
    const QFileInfo info(path);
    if (!IsPortraitExtension(extension) || !info.isFile())
        return false;
    m_ownImageFile = file;
    m_ownExtension = extension;
    m_ownPath = path;
    // Kept as text because AnswerRequest compares it letter by letter with the date the peer
    // sends.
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
    // The extension of a contact's copy is not recorded, so the file is found by pattern, the
    // first by name if there are several. A missing copy gives an empty path and not a system
    // head, which CheckContactPortrait relies on to ask for the image again.
    if (stored && RecordField(record, "imgtype") == "user") {
        const QDir folder(ContactHeadFolder());
        const QStringList copies =
            folder.entryList({QStringLiteral("%1.*").arg(uid)}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        return copies.isEmpty() ? QString() : folder.filePath(copies.first());
    }
    // A contact without a record gets head 0.
    return GetSystemHeadPath(stored ? std::atoi(RecordField(record, "imgno").c_str()) : 0);
}

QString CPortraitManager::ContactHeadFolder() const
{
    return UserHeadFolder(m_loginUid);
}

// The exchange methods call this first and then use m_host without testing it again.
bool CPortraitManager::CanExchange() const
{
    return m_host && m_host->IsLoggedIn();
}

// Tells the contact what is held here, so that it can stay silent if nothing changed. Without a
// record the request says "system", the null date and size 0, which never counts as an up-to-date
// user image.
void CPortraitManager::CheckContactPortrait(std::uint32_t contactUid)
{
    if (!CanExchange())
        return;
    std::string type = "system";
    std::string date = kNullDate;
    std::int64_t size = 0;
    std::int64_t number = 0;
    {
        // The block closes the store before GetContactPortrait opens it for itself.
        UserStoreScope store(m_loginUid);
        if (!store.IsOpen())
            return;
        char record[512] = {};
        if (GetContactPortraitParam(m_loginUid, contactUid, record, sizeof record)) {
            if (const std::string stored = RecordField(record, "imgdate"); IsPortraitDate(stored))
                date = stored;
            if (const std::string stored = RecordField(record, "imgtype"); !stored.empty())
                type = stored;
            // An absent field leaves the number or size at 0.
            ParseNumber(RecordField(record, "imgno"), 0, INT32_MAX, number);
            ParseNumber(RecordField(record, "filesize"), 0, kMaxPortraitBytes, size);
        }
    }
    // A user-defined portrait counts only with its copy here: without one the peer sends it again.
    if (type == "user") {
        const QString copy = GetContactPortrait(contactUid);
        QString extension;
        // The real size of the copy replaces the recorded one, so a cut file no longer matches the
        // peer's size and is sent anew.
        size = !copy.isEmpty() && GetPortraitFileExtension(copy, extension) && IsPortraitExtension(extension)
            ? QFileInfo(copy).size()
            : 0;
    }
    char out[1024] = {};
    if (!BuildPortraitGet(PortraitTid(m_loginUid).c_str(), m_loginUid, contactUid, date.c_str(),
                          static_cast<std::uint32_t>(size), type.c_str(), static_cast<std::int32_t>(number), out,
                          sizeof out))
        return;
    // Only a request that went out is noted, because OnPortraitPut accepts an answer only from a
    // user noted here.
    if (m_host->SendToServer(out) == 1)
        m_asked.insert(contactUid);
}

void CPortraitManager::OnPortraitGet(const char* msg)
{
    if (!msg || !CanExchange())
        return;
    std::int64_t asker = 0;
    std::int64_t dst = 0;
    std::int64_t size = 0;
    const std::string date = RecordField(msg, "imgdate");
    const std::string type = RecordField(msg, "imgtype");
    // The size is the one field that may be missing, and it then counts as 0. If present, it has
    // to be a number within the limit.
    const std::string fsize = RecordField(msg, "fsize");
    if (!ParseNumber(RecordField(msg, "src"), 1, UINT32_MAX, asker) || !ParseNumber(RecordField(msg, "dst"), 1, UINT32_MAX, dst)
        || dst != m_loginUid || type.empty() || !IsPortraitDate(date)
        || (!fsize.empty() && !ParseNumber(fsize, 0, kMaxPortraitBytes, size))) {
        qCWarning(lcPortraitExchange) << "portrait request refused:" << QByteArray(msg).left(200);
        return;
    }
    AnswerRequest(static_cast<std::uint32_t>(asker), type, date, size);
}

// There are three outcomes. A system head is answered with its number alone; an own image the
// asker already holds gets no answer; otherwise the answer carries a fresh key and the upload
// starts.
void CPortraitManager::AnswerRequest(std::uint32_t asker, const std::string& theirType, const std::string& theirDate,
                                     std::int64_t theirSize)
{
    const std::string tid = PortraitTid(m_loginUid);
    char out[1024] = {};
    if (!m_ownIsUserDefined) {
        if (BuildPortraitPutBack(tid.c_str(), m_loginUid, asker, 0, 0, "system", m_ownNumber, kNullDate, "", "", out,
                                 sizeof out))
            m_host->SendToServer(out);
        return;
    }
    const std::string ownDate = m_ownImageDate.toStdString();
    // Type, date and size must all agree for silence. With equal dates but 4096 bytes there
    // against 5000 here, the image is sent.
    if (theirType == "user" && !ownDate.empty() && ownDate == theirDate && ownDate != kNullDate
        && m_ownImageSize == theirSize)
        return;
    char key[128] = {};
    // One upload runs per asker; a further request is dropped until OnUploadDone removes the
    // entry.
    if (!MakeTransferKey(key, sizeof key, m_loginUid, asker) || m_outgoing.count(asker) != 0)
        return;
    const std::string fileName = QStringToGbk(m_ownImageFile);
    // The answer goes first because it carries the key with which the peer fetches the file. If it
    // cannot be sent, an upload would have no receiver.
    if (!BuildPortraitPutBack(tid.c_str(), m_loginUid, asker, 1, static_cast<std::uint32_t>(m_ownImageSize), "user",
                              m_ownNumber, ownDate.c_str(), fileName.c_str(), key, out, sizeof out)
        || m_host->SendToServer(out) != 1)
        return;
    auto transfer = std::make_unique<CTcpSwhFile>();
    QObject* context = m_context.get();
    auto done = [this, context, asker](CTcpSwhFile*, void*, int) {
        // OnUploadDone destroys the transfer, which must not happen inside the transfer's own
        // callback, so the call is queued.
        QMetaObject::invokeMethod(context, [this, asker] { OnUploadDone(asker); }, Qt::QueuedConnection);
    };
    const std::string path = m_ownPath.toStdString();
    if (transfer->StartUpload(m_loginUid, asker, m_host->RelayHost().c_str(), m_host->RelayPort(), key, path.c_str(),
                              done, nullptr)
        != 1) {
        qCWarning(lcPortraitExchange) << "portrait upload to" << asker << "could not start";
        return;
    }
    // The queued result cannot overtake this line as long as the method runs on the thread of
    // m_context, since the event loop gets its turn only after the return.
    m_outgoing.emplace(asker, std::move(transfer));
}

// Fields are checked first, then the sender, and only then is something stored or fetched. A
// system head takes effect at once, while a user image waits for its download.
void CPortraitManager::OnPortraitPut(const char* msg)
{
    if (!msg || !CanExchange())
        return;
    std::int64_t peer = 0;
    std::int64_t dst = 0;
    std::int64_t number = 0;
    const std::string type = RecordField(msg, "imgtype");
    const std::string date = RecordField(msg, "imgdate");
    const std::string isTrans = RecordField(msg, "istrans");
    if (!ParseNumber(RecordField(msg, "src"), 1, UINT32_MAX, peer) || !ParseNumber(RecordField(msg, "dst"), 1, UINT32_MAX, dst)
        || dst != m_loginUid || !ParseNumber(RecordField(msg, "imgno"), 0, INT32_MAX, number) || isTrans.empty()
        || !IsPortraitDate(date) || (type != "system" && type != "user")) {
        qCWarning(lcPortraitExchange) << "portrait answer refused:" << QByteArray(msg).left(200);
        return;
    }
    // Erasing both tests and uses up the request, so a second answer is ignored until
    // CheckContactPortrait asks again.
    const auto uid = static_cast<std::uint32_t>(peer);
    // Only the answer of a known user that was asked is taken: nobody else may place files here.
    if (!m_host->KnowsUser(uid) || m_asked.erase(uid) == 0) {
        qCWarning(lcPortraitExchange) << "portrait answer from" << uid << "which was not asked; ignored";
        return;
    }
    char record[512] = {};
    if (type == "system") {
        if (CMessageWriter(record, sizeof record, "POR").Text("imgtype", "system").Signed("imgno", static_cast<std::int32_t>(number)).Result())
            StoreContactRecord(uid, record);
        // An earlier image copy may stay in the folder; with the record now saying "system",
        // GetContactPortrait no longer looks for it.
        SetContactSystemPortrait(uid, static_cast<int>(number));
        return;
    }
    if (isTrans != "yes")
        return;
    std::int64_t size = 0;
    QString extension;
    const std::string key = RecordField(msg, "random");
    // Only the extension of this name is used later, never the name itself.
    const QString fileName = GbkToQString(RecordField(msg, "filename"));
    if (!ParseNumber(RecordField(msg, "fsize"), 1, kMaxPortraitBytes, size) || key.empty()
        || !GetPortraitFileExtension(fileName, extension) || !IsPortraitExtension(extension)) {
        qCWarning(lcPortraitExchange) << "portrait file of" << uid << "refused: size, key or file name unusable";
        return;
    }
    // The record is prepared here but stored by OnDownloadDone once the file is in place, so a
    // failed transfer leaves the old record.
    if (!CMessageWriter(record, sizeof record, "POR")
             .Text("imgtype", "user")
             .Signed("imgno", static_cast<std::int32_t>(number))
             .Text("imgdate", date.c_str())
             .Text("filesize", std::to_string(size).c_str())
             .Result())
        return;
    // Two downloads from one peer could write to the same temporary file.
    if (m_incoming.count(uid) != 0)
        return;
    StartDownload(uid, record, extension, key, size);
}

void CPortraitManager::StartDownload(std::uint32_t peer, const std::string& record, const QString& extension,
                                     const std::string& key, std::int64_t size)
{
    if (!QDir().mkpath(ContactHeadFolder()))
        return;
    // The name of the local file comes from here alone; the peer chooses only among the picture extensions.
    const QString temporary = ContactHeadFolder() + QStringLiteral("temp%1.%2").arg(peer).arg(extension);
    auto transfer = std::make_unique<CTcpSwhFile>();
    QObject* context = m_context.get();
    auto done = [this, context, peer](CTcpSwhFile*, void*, int result) {
        QMetaObject::invokeMethod(context, [this, peer, result] { OnDownloadDone(peer, result); }, Qt::QueuedConnection);
    };
    const std::string local = temporary.toStdString();
    if (transfer->StartDownload(m_loginUid, peer, m_host->RelayHost().c_str(), m_host->RelayPort(), key.c_str(),
                                local.c_str(), static_cast<std::uint32_t>(size), done, nullptr)
        != 1) {
        qCWarning(lcPortraitExchange) << "portrait download from" << peer << "could not start";
        return;
    }
    // As with uploads, the result is queued and so finds this entry when it arrives.
    m_incoming.emplace(peer, Incoming{std::move(transfer), record, temporary, size});
}

void CPortraitManager::OnDownloadDone(std::uint32_t peer, int result)
{
    const auto it = m_incoming.find(peer);
    if (it == m_incoming.end())
        return;
    // The data is copied because erasing the entry destroys the transfer along with it. The
    // erasure also lets the next download from this peer begin.
    const Incoming entry = {nullptr, it->second.record, it->second.temporary, it->second.size};
    m_incoming.erase(it);
    // A transfer that reports success must also have produced exactly the announced number of
    // bytes.
    const bool whole = result == CTcpSwhFile::kResultDone && QFileInfo(entry.temporary).size() == entry.size;
    if (!whole) {
        // The old picture and record stay; a partial file would only be mistaken for a picture later.
        QFile::remove(entry.temporary);
        qCWarning(lcPortraitExchange) << "portrait download from" << peer << "failed; the previous portrait stays";
        return;
    }
    QDir folder(ContactHeadFolder());
    // QFile::rename does not overwrite, so the old copy has to go first. Copies with another
    // extension go too: a leftover "1001.bmp" would sort before the new "1001.gif" and be shown in
    // its place.
    for (const QString& old : folder.entryList({QStringLiteral("%1.*").arg(peer)}, QDir::Files))
        folder.remove(old);
    QString extension;
    GetPortraitFileExtension(entry.temporary, extension);
    const QString target = folder.filePath(QStringLiteral("%1.%2").arg(peer).arg(extension));
    if (!QFile::rename(entry.temporary, target)) {
        qCWarning(lcPortraitExchange) << "portrait of" << peer << "could not be put in place";
        return;
    }
    // Stored after the rename, so the new record does not describe a file that is not there yet.
    StoreContactRecord(peer, entry.record);
    if (m_host)
        m_host->RefreshUserPortrait(peer, target);
}

// Runs for failed uploads as well, so that the peer can be served again.
void CPortraitManager::OnUploadDone(std::uint32_t peer)
{
    m_outgoing.erase(peer);
}

bool CPortraitManager::StoreContactRecord(std::uint32_t uid, const std::string& record)
{
    UserStoreScope store(m_loginUid);
    return store.IsOpen() && SetContactPortraitParam(m_loginUid, uid, record.c_str());
}

// A number missing from the list falls back to head 0. If that is missing too, the windows keep
// what they show.
void CPortraitManager::SetContactSystemPortrait(std::uint32_t uid, int number)
{
    const std::string ini = GetAppPath(kSystemHeadList);
    QString path = SystemHeadFile(ini, number);
    if (path.isEmpty())
        path = SystemHeadFile(ini, 0);
    if (!path.isEmpty() && m_host)
        m_host->RefreshUserPortrait(uid, path);
}

// Only kind and number are saved; LoadOwnPortrait takes the date and size from the image file
// again.
bool CPortraitManager::SaveOwnPortraitChoice(bool userDefined, int number)
{
    char record[128] = {};
    if (!CMessageWriter(record, sizeof record, "POR")
             .Text("imgtype", userDefined ? "user" : "system")
             .Signed("imgno", number)
             .Result())
        return false;
    UserStoreScope store(m_loginUid);
    return store.IsOpen() && SetLoginPortraitParam(m_loginUid, record);
}

// The choice takes effect in memory first, and the result tells only whether it was saved too.
bool CPortraitManager::ApplyOwnChoice(bool userDefined, int number, const QString& path)
{
    m_ownPath = path;
    m_ownNumber = number;
    m_ownIsUserDefined = userDefined;
    if (userDefined) {
        const QFileInfo info(path);
        m_ownImageFile = info.fileName();
        GetPortraitFileExtension(m_ownImageFile, m_ownExtension);
        m_ownImageDate = info.lastModified().toString(QLatin1String(kDateFormat));
        m_ownImageSize = info.size();
    } else {
        // Emptied so that the data of a former own image does not linger beside a system head.
        m_ownImageFile.clear();
        m_ownExtension.clear();
        m_ownImageDate.clear();
        m_ownImageSize = 0;
    }
    return SaveOwnPortraitChoice(userDefined, number);
}

// Follows the own portrait through a renumbered list and returns true only if the picture itself
// had to change. If the image was number 3 and an earlier one was deleted, it is now found at 2;
// that number is saved and the result is false, since the picture is the same.
bool CPortraitManager::OnOwnImagesRewritten(const QStringList& files)
{
    if (!m_ownIsUserDefined)
        return false;
    const int at = static_cast<int>(files.indexOf(m_ownImageFile));
    if (at == m_ownNumber)
        return false;
    if (at >= 0) {
        m_ownNumber = at;
        SaveOwnPortraitChoice(true, at);
        return false;
    }
    qCInfo(lcPortraitExchange) << "the own portrait's image left the list; system head 0 is the portrait now";
    // The image is gone from the list, so the choice is replaced and saved at once.
    ApplyOwnChoice(false, 0, GetSystemHeadPath(0));
    return true;
}

// Joins sender, receiver, a 14-digit local time and 24 hex digits of a random GUID. For users 1001
// and 1002 that makes 4 + 4 + 14 + 24 = 46 characters; with ten-digit numbers it is 58, well
// within the caller's 128 bytes.
bool CPortraitManager::MakeTransferKey(char* out, std::size_t outSize, std::uint32_t sender, std::uint32_t receiver)
{
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull() || !out)
        return false;
    const std::string now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    const int n = std::snprintf(out, outSize, "%lu%lu%s%.8x%.4x%.4x%.2x%.2x%.2x%.2x", static_cast<unsigned long>(sender),
                                static_cast<unsigned long>(receiver), now.c_str(), guid.data1, guid.data2, guid.data3,
                                guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3]);
    // snprintf returns the length it needed, so a result of outSize or more means the key was cut,
    // and a cut key is refused.
    return n > 0 && static_cast<std::size_t>(n) < outSize;
}
