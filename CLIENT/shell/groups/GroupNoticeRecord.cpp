/*
 * Turns a group notice into one line of Chinese text and stores it in the signed-in user's notice
 * records. The text is composed in Unicode from GBK names and converted back to GBK at the end. An
 * empty text marks an unknown kind, and the saving function relies on that to store nothing.
 */
#include "GroupNoticeRecord.h"

#include "GbkText.h"
#include "GroupCode.h"
#include "LocalTimeText.h"
#include "MessageRecords.h"
#include "MessageWriter.h"
#include "CommandMessage.h"
#include "UserSettings.h"

#include <QString>

std::string GroupNoticeText(std::uint32_t kind, std::uint32_t uid, const std::string& who, std::uint32_t majorid,
                            std::uint32_t minorid, const std::string& groupTitle)
{
    char code[32] = {};
    FormatGroupCode(majorid, static_cast<int>(minorid), code, sizeof code);
    // A nameless user appears as the bare uid; otherwise name and uid are joined, so "Ann" with
    // uid 10001 gives "Ann(10001)". The group below follows the same pattern with its code.
    const QString user = who.empty() ? QString::number(uid) : QStringLiteral("%1(%2)").arg(GbkToQString(who)).arg(uid);
    const QString group = groupTitle.empty() ? QString::fromLatin1(code)
                                             : QStringLiteral("%1(%2)").arg(GbkToQString(groupTitle), QString::fromLatin1(code));
    QString text;
    switch (kind) {
    case 13:
        // Both values go into one arg call, which fills the places in a single pass, so a "%2"
        // inside a user's name stays plain text.
        text = QStringLiteral("用户 %1 退出了群 %2").arg(user, group);
        break;
    case 14:
        text = QStringLiteral("用户 %1 加入到群 %2 中").arg(user, group);
        break;
    case 15:
        text = QStringLiteral("您退出了群 %1").arg(group);
        break;
    case 16:
        // The group comes first in this sentence, so the arguments are swapped compared with the
        // other kinds.
        text = QStringLiteral("群 %1 被系统管理员或用户 %2 注销").arg(group, user);
        break;
    case 17:
        text = QStringLiteral("用户 %1 申请加入群 %2").arg(user, group);
        break;
    case 18:
        text = QStringLiteral("管理员 %1 同意了您加入群 %2 的申请").arg(user, group);
        break;
    case 19:
        text = QStringLiteral("管理员 %1 拒绝了您加入群 %2 的申请").arg(user, group);
        break;
    case 20:
        text = QStringLiteral("用户 %1 邀请您加入群 %2").arg(user, group);
        break;
    default:
        return {};
    }
    return QStringToGbk(text);
}

bool SaveGroupNoticeRecord(std::uint32_t kind, std::uint32_t uid, const std::string& who, std::uint32_t majorid,
                           std::uint32_t minorid, const std::string& groupTitle)
{
    const std::string content = GroupNoticeText(kind, uid, who, majorid, minorid, groupTitle);
    if (content.empty())
        return false;
    char now[16] = {};
    FormatLocalTimeNow(now, sizeof now);
    char record[CMD_MSG_BUFFER_SIZE] = {};
    CMessageWriter writer(record, sizeof record, "GRP", CMessageWriter::FieldFailure::LeaveOut);
    writer.Text("tid", "grp_notice").Text("type", "txt").Text("timenow", now).Text("content", content.c_str());
    return SaveNoticeRecord(g_dwLoginUid, record);
}
