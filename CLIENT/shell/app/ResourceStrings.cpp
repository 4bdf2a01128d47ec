/*
 * Finds fixed interface texts by number, scanning a small table from the top, so entries need no
 * particular order. An unknown id gives a null string, not an error.
 */
#include "ResourceStrings.h"

namespace {

struct ResString {
    UINT id;
    const char* text;
};

// LoadResString decodes these as UTF-8; leading and trailing blanks are part of the text.
constexpr ResString kStrings[] = {
    {103, "Windows 通信端口初始化失败。"},
    {32810, "正在向服务器递交添加请求\r\n"},
    {32811, "对方需要您进行身份验证"},
    {32812, "对方拒绝了您的添加请求"},
    {32817, "您已经添加了这个用户"},
    {32818, "好友名单已满"},
    {32819, "阻止人名单已满"},
    {32820, "服务器忙！"},
    {32822, "已经成功发送请求。按后退继续添加，按完成结束添加"},
    {32829, "警告"},
    {32841, "错误"},
    {32855, "    登录失败，请确认沃澜号和密码是否输入正确！   "},
    {32863, "    您还在会议室或者讨论组中，确实要退出吗？   "},
    {32870, "    您确实要删除所有收到的通知吗？   "},
    {32875, "    您没有权限发送短信 。"},
    {32899, "按Enter键发送消息"},
    {32900, "按Ctrl+Enter键发送消息"},
    {32906, "    端口配置错误，请输入小于65535的整数。"},
};

} // namespace

QString LoadResString(UINT id)
{
    for (const ResString& entry : kStrings) {
        if (entry.id == id)
            return QString::fromUtf8(entry.text);
    }
    return {};
}
