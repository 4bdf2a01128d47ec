/*
 * Builds the window texts on the first call and returns that same table afterwards; the
 * initializer is positional, so its order must match the struct's fields.
 */
#include "ParaTextTable.h"

const ParaTextTable& ParaTexts()
{
    static const ParaTextTable table{
        QStringLiteral("提示"),
        {QStringLiteral("个人资料"), QStringLiteral("身份验证"), QStringLiteral("常规设置"), QStringLiteral("热键设置"),
         QStringLiteral("网络设置")},
        QStringLiteral("备注信息"),
        {QStringLiteral("不使用代理服务器"), QStringLiteral("HTTP代理服务器")},
        QStringLiteral("修改备注信息成功!"),
        QStringLiteral("修改备注信息失败!"),
        QStringLiteral("修改备注信息超时!"),
    };
    return table;
}
