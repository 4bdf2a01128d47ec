#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CTcpSwhFile;
class IPortraitHost;
class QObject;

// Where the numbered system heads are listed, under the program folder.
inline constexpr char kSystemHeadList[] = "UserHead/system_userhead.ini";
inline constexpr char kSystemHeadSection[] = "system_userhead";
// The user's own images, listed in the user's "UserHead/UserImage/".
inline constexpr char kOwnImageList[] = "user_define_image.ini";
inline constexpr char kOwnImageSection[] = "user_define_image";

// The signed-in user's portrait choice and the picture file of any user's portrait. A choice is a system
// head (a numbered picture shipped in "UserHead") or one of the user's own images; both are kept as "POR"
// records in the signed-in user's settings store. Contacts ask each other for their portraits with relayed
// "SWH" messages; user-defined pictures travel through the file relay.
class CPortraitManager {
public:
    // The highest number of system heads a lookup accepts, plus one.
    static constexpr int kSystemHeadLimit = 20;
    // The largest portrait file taken from a peer.
    static constexpr std::int64_t kMaxPortraitBytes = 4 * 1024 * 1024;

    explicit CPortraitManager(std::uint32_t loginUid);
    // Ends every running transfer; their results are not looked at any more.
    virtual ~CPortraitManager();
    CPortraitManager(const CPortraitManager&) = delete;
    CPortraitManager& operator=(const CPortraitManager&) = delete;

    // Without a host the exchange sends and accepts nothing.
    void SetHost(IPortraitHost* host) { m_host = host; }

    // Reads the own record and fills the own fields; a missing or unusable record gives system head 0.
    void LoadOwnPortrait();
    // The file of system head number, else the first system head whose file exists; empty when none.
    static QString GetSystemHeadPath(int number);
    // Each listed system head whose file exists, by its number, in list order.
    static std::vector<std::pair<int, QString>> SystemHeads();
    // The own image number of the user's own image list; fills the own image fields. False when the number
    // is not listed, its file is missing or it is no picture the portraits take.
    bool GetUserImagePath(int number);
    // The picture file of a contact's portrait: the copy of the contact's own image, else its system head.
    QString GetContactPortrait(std::uint32_t uid) const;

    // Asks the contact for its portrait, telling what copy is held here.
    void CheckContactPortrait(std::uint32_t contactUid);
    // The relayed "GET" and "PUT" of the portrait exchange.
    void OnPortraitGet(const char* msg);
    void OnPortraitPut(const char* msg);
    // Stores the own choice as the own record; true when stored.
    bool SaveOwnPortraitChoice(bool userDefined, int number);
    // Takes the choice made in the head image manager as the own portrait and stores it.
    bool ApplyOwnChoice(bool userDefined, int number, const QString& path);
    // The own image list was written anew with these files in order: a user-defined own portrait follows its
    // file to its new number, or becomes system head 0 when its file left the list. True when the own
    // portrait's picture changed.
    bool OnOwnImagesRewritten(const QStringList& files);
    // Shows the contact's system head of that number.
    void SetContactSystemPortrait(std::uint32_t uid, int number);
    // The key both ends of a relay transfer give; false when no random part could be made.
    static bool MakeTransferKey(char* out, std::size_t outSize, std::uint32_t sender, std::uint32_t receiver);

    // The folder of the signed-in user's contact portraits, ending in '/'.
    QString ContactHeadFolder() const;
    bool IsDownloading(std::uint32_t uid) const { return m_incoming.count(uid) != 0; }
    bool IsUploading(std::uint32_t uid) const { return m_outgoing.count(uid) != 0; }

    const QString& OwnPortraitPath() const { return m_ownPath; }
    const QString& OwnImageFile() const { return m_ownImageFile; }
    const QString& OwnImageDate() const { return m_ownImageDate; }
    qint64 OwnImageSize() const { return m_ownImageSize; }
    bool OwnIsUserDefined() const { return m_ownIsUserDefined; }
    int OwnNumber() const { return m_ownNumber; }

private:
    struct Incoming {
        std::unique_ptr<CTcpSwhFile> transfer;
        std::string record;
        QString temporary;
        std::int64_t size = 0;
    };

    void UseSystemHead(int number);
    bool CanExchange() const;
    void AnswerRequest(std::uint32_t asker, const std::string& theirType, const std::string& theirDate,
                       std::int64_t theirSize);
    void StartDownload(std::uint32_t peer, const std::string& record, const QString& extension,
                       const std::string& key, std::int64_t size);
    void OnDownloadDone(std::uint32_t peer, int result);
    void OnUploadDone(std::uint32_t peer);
    bool StoreContactRecord(std::uint32_t uid, const std::string& record);

    std::uint32_t m_loginUid;
    IPortraitHost* m_host = nullptr;
    // Results of the transfer threads reach the manager through this object's thread.
    std::unique_ptr<QObject> m_context;
    std::map<std::uint32_t, Incoming> m_incoming;
    std::map<std::uint32_t, std::unique_ptr<CTcpSwhFile>> m_outgoing;
    // Contacts asked for their portrait whose answer has not come yet.
    std::set<std::uint32_t> m_asked;
    QString m_ownImageFile;
    QString m_ownPath;
    QString m_ownExtension;
    bool m_ownIsUserDefined = false;
    int m_ownNumber = 0;
    qint64 m_ownImageSize = 0;
    QString m_ownImageDate;
};
