/*
 * Notes the sender and size of incoming whiteboard data in the debug log, then drops it and
 * returns 1.
 */
#include "ChatDlg.h"

#include "ServerEvents.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatWhiteboard, "vorlan.chat.whiteboard")

int CChatDlg::OnWhiteboardData(const MeetingDataRecord& record)
{
    qCDebug(lcChatWhiteboard) << "whiteboard data of" << record.src << "(" << record.sublen << "bytes) dropped";
    return 1;
}
