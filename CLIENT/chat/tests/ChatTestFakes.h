#pragma once

#include "ChatLink.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class FakeUrlOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override
    {
        opened << url;
        return true;
    }
    QStringList opened;
};

// A parent window that takes chat links and answers with a fixed value.
class LinkParent : public QWidget, public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_CHAT_LINK)
            return -1;
        wParams.push_back(wParam);
        tags.emplace_back(reinterpret_cast<const char*>(lParam));
        return answer;
    }
    LRESULT answer = 0;
    std::vector<WPARAM> wParams;
    std::vector<std::string> tags;
};
