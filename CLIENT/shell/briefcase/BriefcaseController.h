#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CBriefcaseDlg;
class CUserLists;

// The one briefcase window of the main window: raised (with a new query) when it exists, else made. Its
// workers see the known users' nicks as copied at their start. The window has no parent; it ends with this.
class CBriefcaseController {
public:
    CBriefcaseController(const CUserLists& lists, std::function<bool()> signedIn);
    ~CBriefcaseController();

    CBriefcaseDlg* Open();
    CBriefcaseDlg* Window() const;
    std::string SenderName(std::uint32_t uid) const;
    std::map<std::uint32_t, std::string> SenderNames() const;

private:
    const CUserLists& m_lists;
    std::function<bool()> m_signedIn;
    QPointer<CBriefcaseDlg> m_window;
};
