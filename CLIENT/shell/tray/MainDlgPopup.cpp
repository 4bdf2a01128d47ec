#include "MainDlg.h"

#include "GbkText.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPopup, "vorlan.main.popup")

namespace {

// Documents of the briefcase arrived.
constexpr int POPUP_KIND_BRIEFCASE = 5;

} // namespace

void CMainDlg::OnPopupClick(const PopupContent& content)
{
    switch (content.kind) {
    case POPUP_KIND_CALL:
        OpenCallMsgViewer(QStringToGbk(content.link).c_str(), 0);
        break;
    case POPUP_KIND_CONTACT_REQUEST:
    case POPUP_KIND_SYSTEM_NOTICE:
    case POPUP_KIND_WEB_MESSAGES:
        OpenNextNotice();
        break;
    case POPUP_KIND_BRIEFCASE:
        OpenBriefcase();
        break;
    case POPUP_KIND_CONTACT_ONLINE:
    case POPUP_KIND_CONTACT_OFFLINE: {
        // The user is looked up now: the record the popup was shown for may be gone.
        UserRecord* user = content.user != 0 ? FindContactOrStranger(content.user) : nullptr;
        if (user)
            OpenChatWindow(user, nullptr);
        else
            qCInfo(lcPopup) << "popup of" << content.user << "clicked; the user is in no list now";
        break;
    }
    default:
        break;
    }
}
