#include "ComponentLine.h"

#include "CommandMessage.h"
#include "ServerConnection.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcComponentLine, "vorlan.main.lines")

bool IsWholeCommandLine(const char* text)
{
    if (!text)
        return false;
    const std::size_t length = ::strnlen(text, CMD_MSG_MAX_LEN + 1);
    if (length == 0 || length > static_cast<std::size_t>(CMD_MSG_MAX_LEN))
        return false;
    int fields = 0;
    int measured = 0;
    return CommandMessageCheck(text, static_cast<int>(length), &fields, &measured) == CMD_MSG_CHECK_COMPLETE
        && measured == static_cast<int>(length);
}

int SendComponentLine(const char* text)
{
    if (!IsWholeCommandLine(text)) {
        qCWarning(lcComponentLine) << "a component's line is no whole command message; not sent:"
                                   << QByteArray(text ? text : "", text ? static_cast<int>(::strnlen(text, 80)) : 0);
        return 0;
    }
    const int sent = SendToServer(text, static_cast<int>(std::strlen(text)));
    if (sent <= 0)
        qCInfo(lcComponentLine) << "component line not sent: no server connection";
    return sent > 0 ? sent : 0;
}
