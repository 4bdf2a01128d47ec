#include "VideoMeetDlg.h"

#include "BulletinPage.h"
#include "BulletinPublishDlg.h"
#include "GbkText.h"
#include "MeetingRequests.h"
#include "MessageBoxes.h"
#include "ServerEvents.h"

#include <QLoggingCategory>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr COLORREF kRed = 255;

} // namespace

void CVideoMeetDlg::OnBulletin(const MeetingBulletinRecord& record)
{
    const std::size_t length = strnlen(record.content, sizeof record.content);
    // The record holds one byte less than the text may need: a longer bulletin arrives cut.
    if (length + 1 >= sizeof record.content)
        qCWarning(lcMeeting) << "the bulletin of room" << roomId << "was cut to" << length << "bytes";
    if (m_bulletin)
        m_bulletin->SetBulletin(std::string_view(record.content, length));
}

void CVideoMeetDlg::OnPublishBulletin()
{
    if (localIsHost == 0) {
        AppendText(Utf8ToGbk("您不是主持人，不能发布公告。\r\n"), kRed, false);
        return;
    }
    CBulletinPublishDlg dialog(roomId, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A send that fails is not told: the page keeps its text until the server's bulletin comes.
    SendMeetingBulletin(roomId, dialog.Text().c_str(), "txt");
}

void CVideoMeetDlg::OnClearBulletin()
{
    if (localIsHost == 0) {
        AppendText(Utf8ToGbk("您不是主持人，不能清除公告。\r\n"), kRed, false);
        return;
    }
    if (AppMessageBox(QStringLiteral("  您确实要清除公告吗？ "), this, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    SendMeetingBulletin(roomId, "", "txt");
}
