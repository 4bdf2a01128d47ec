#pragma once

// What applying the options sheet changes in the main window beside the stored settings.
class IOptionsHost {
public:
    virtual ~IOptionsHost() = default;
    virtual void SetTopMost(bool on) = 0;
    virtual void LayoutPanels() = 0;
    virtual int WebAdsOn() const = 0;
    virtual void SetWebAdsOn(int on) = 0;
};
