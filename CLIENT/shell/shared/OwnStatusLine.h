#pragma once

#include <string_view>

// The line of the signed-in user at the top of the main window: the name, the presence and the signature.
class IOwnStatusLine {
public:
    // GBK texts.
    virtual void SetNameText(std::string_view text) = 0;
    virtual void SetStateText(std::string_view text) = 0;
    // Takes the signed-in user's current signature.
    virtual void SetSignText() = 0;

protected:
    ~IOwnStatusLine() = default;
};
