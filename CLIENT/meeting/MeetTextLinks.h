#pragma once

#include "WindowReceiver.h"

#include <QTextCharFormat>
#include <QWidget>

#include <string_view>

class CChatRichEd;

// Appends GBK text (emoticon tags shown as emoticons) to a view with its web and mail addresses (http, https, www., mailto) as links; a
// click opens them through the chat's address check. Text from others never makes an "app:" link.
void AppendTextWithAddresses(CChatRichEd& view, std::string_view text, const QTextCharFormat& format);

// A pane that passes the link clicks of the chat views inside it on to a window.
class CLinkRelayPane : public QWidget, public IWindowReceiver {
public:
    CLinkRelayPane(IWindowReceiver& target, QWidget* parent) : QWidget(parent), m_target(target) {}
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return m_target.OnWindowMessage(msg, wParam, lParam);
    }

private:
    IWindowReceiver& m_target;
};
