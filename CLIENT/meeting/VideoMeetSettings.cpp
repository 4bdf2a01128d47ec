/*
 * Takes over the settings dialog's values when it is accepted, and passes the conversation's plain
 * text on for saving if saveTextRecord is 1.
 */
#include "VideoMeetDlg.h"

#include "ChatRichEd.h"
#include "VmtSettingDlg.h"

#include <QDateTime>

void CVideoMeetDlg::OnSettings()
{
    CVmtSettingDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings = dialog.Values();
}

void CVideoMeetDlg::SaveTextRecord()
{
    if (settings.saveTextRecord != 1)
        return;
    const CChatRichEd* view = TextView();
    if (!view)
        return;
    SaveTextRecordFile(settings.recordFolder, roomName, view->toPlainText(), QDateTime::currentDateTime());
}
