#pragma once

#include <cstdint>
#include <string>

class CPortraitManager;
class CUserCardDlg;
struct UserRecord;

// What a user card asks of the program around it.
class IUserCardHost {
public:
    // The record a card shows, looked up anew: the own record, a listed user or a group member; null when
    // the user has gone.
    virtual UserRecord* FindUser(std::uint32_t uid, std::uint32_t majorId, std::uint32_t minorId) const = 0;
    virtual UserRecord* OwnRecord() const = 0;
    // The portraits, null while there are none.
    virtual const CPortraitManager* Portraits() const = 0;
    // The own card's portrait was clicked.
    virtual void ChooseOwnPortrait() = 0;
    // The own card's signature (GBK) as edited, before it is stored; then that it was stored.
    virtual void SignatureEdited(const std::string& text) = 0;
    virtual void SignatureStored() = 0;
    // The user's detail window.
    virtual void OpenDetails(UserRecord* user) = 0;
    // The address of the user's shop from the updater servers; empty when none came.
    virtual std::string QueryShop(std::uint32_t uid) = 0;
    virtual void ApplyOwnDisplayName(const char* name) = 0;
    // A card's window is closing.
    virtual void OnCardGone(CUserCardDlg* card) = 0;

protected:
    ~IUserCardHost() = default;
};
