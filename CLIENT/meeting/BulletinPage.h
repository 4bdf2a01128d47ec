#pragma once

#include "WindowReceiver.h"

#include <QTextCharFormat>
#include <QWidget>

#include <string_view>

class CChatRichEd;
class ChatViewFrame;

// "会议室公告栏": the room's bulletin, as the server last sent it. Read-only; its links open through the
// chat's address check, and "app:" links in it do nothing.
class CBulletinPage : public QWidget, public IWindowReceiver {
public:
    explicit CBulletinPage(QWidget* parent = nullptr);

    void SetOwner(QWidget* owner) { m_owner = owner; }
    // Shows the bulletin text (GBK) under the title line.
    void SetBulletin(std::string_view text);
    CChatRichEd* View() const;

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    ChatViewFrame* m_view = nullptr;
    QWidget* m_owner = nullptr;
    QTextCharFormat m_titleFormat;
    QTextCharFormat m_textFormat;
};
