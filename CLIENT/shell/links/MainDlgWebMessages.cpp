#include "MainDlg.h"

#include "ChatRequestBuilders.h"
#include "CommandMessage.h"
#include "ServerConnection.h"
#include "WaitingItem.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <string>

Q_LOGGING_CATEGORY(lcWebMessages, "vorlan.main.webmessages")

void CMainDlg::QueryWebMessageCount()
{
    if (!m_bOnline)
        return;
    char tid[32];
    std::snprintf(tid, sizeof tid, "webmsg_%lu", static_cast<unsigned long>(LoginUid()));
    char msg[CMD_MSG_BUFFER_SIZE];
    if (!BuildWebMessageQuery(tid, std::string(RecordText(m_ownUser.nick)).c_str(), msg, sizeof msg)) {
        qCWarning(lcWebMessages) << "the unread message query did not fit; not asked";
        return;
    }
    SendToServer(msg, static_cast<int>(std::strlen(msg)));
}

int CMainDlg::OnWebMessageCount(int count)
{
    if (count < 1)
        return 0;
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_WEB_MESSAGES;
    QueueTimerItem(std::move(item));
    m_pPopup->Hide();
    const QString text = QStringLiteral("\n您有 %1 条 \"我的站内短信\" 未读, 请点击此查看!\n").arg(count);
    m_pPopup->Show({POPUP_KIND_WEB_MESSAGES, QStringLiteral("我的站内短信"), text, {}, LoginUid()}, false);
    return 1;
}
