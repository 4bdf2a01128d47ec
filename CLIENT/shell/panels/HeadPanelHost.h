#pragma once

#include <cstdint>

class CPortraitManager;
class QString;

// The window the header panel sits in, as the panel sees it: the own portrait, the status menu and the own card.
class IHeadPanelHost {
public:
    virtual ~IHeadPanelHost() = default;

    // The signed-in user's portraits; null while the portrait option is off.
    virtual CPortraitManager* PortraitManager() = 0;
    virtual std::uint32_t LoginUid() const = 0;
    // The user chose another own portrait on the panel.
    virtual void OwnPortraitChanged() = 0;
    virtual void ShowStatusMenu() = 0;
    virtual void ShowOwnCard() = 0;
    // The own presence changed; an open own card shows it too.
    virtual void OwnStateChanged(const QString& text) = 0;
};
