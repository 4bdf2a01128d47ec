#pragma once

#include <QString>

#include <cstdint>

// Where the numbered system heads are listed, under the program folder.
inline constexpr char kSystemHeadList[] = "UserHead/system_userhead.ini";
inline constexpr char kSystemHeadSection[] = "system_userhead";

// The signed-in user's portrait choice and the picture file of any user's portrait. A choice is a system
// head (a numbered picture shipped in "UserHead") or one of the user's own images; both are kept as "POR"
// records in the signed-in user's settings store.
class CPortraitManager {
public:
    // The highest number of system heads a lookup accepts, plus one.
    static constexpr int kSystemHeadLimit = 20;

    explicit CPortraitManager(std::uint32_t loginUid);
    virtual ~CPortraitManager() = default;

    // Reads the own record and fills the own fields; a missing or unusable record gives system head 0.
    void LoadOwnPortrait();
    // The file of system head number, else the first system head whose file exists; empty when none.
    static QString GetSystemHeadPath(int number);
    // The own image number of the user's own image list; fills the own image fields. False when the number
    // is not listed, its file is missing or it is no picture the portraits take.
    bool GetUserImagePath(int number);
    // The picture file of a contact's portrait: the copy of the contact's own image, else its system head.
    QString GetContactPortrait(std::uint32_t uid) const;

    const QString& OwnPortraitPath() const { return m_ownPath; }
    const QString& OwnImageFile() const { return m_ownImageFile; }
    const QString& OwnImageDate() const { return m_ownImageDate; }
    qint64 OwnImageSize() const { return m_ownImageSize; }
    bool OwnIsUserDefined() const { return m_ownIsUserDefined; }
    int OwnNumber() const { return m_ownNumber; }

private:
    void UseSystemHead(int number);

    std::uint32_t m_loginUid;
    QString m_ownImageFile;
    QString m_ownPath;
    QString m_ownExtension;
    bool m_ownIsUserDefined = false;
    int m_ownNumber = 0;
    qint64 m_ownImageSize = 0;
    QString m_ownImageDate;
};
