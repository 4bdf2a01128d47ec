#pragma once

#include "ChatLink.h"
#include "ChatPrompter.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

// Answers the choosers with prepared values and records what was asked.
class FakePrompter : public ChatPrompter {
public:
    bool ChooseFont(QWidget*, QTextCharFormat& format) override
    {
        ++fontCalls;
        startFormat = format;
        if (!acceptFont)
            return false;
        format = fontAnswer;
        return true;
    }
    QString ChooseSavePath(QWidget*, const SaveRequest& request) override
    {
        lastSave = request;
        ++saveCalls;
        return savePath;
    }

    bool acceptFont = true;
    QTextCharFormat fontAnswer;
    QTextCharFormat startFormat;
    int fontCalls = 0;
    QString savePath;
    SaveRequest lastSave;
    int saveCalls = 0;
};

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
class LinkParent : public QWidget, public ChatLinkReceiver {
public:
    long OnChatLink(quintptr wParam, const char* tag) override
    {
        wParams.push_back(wParam);
        tags.emplace_back(tag);
        return answer;
    }
    long answer = 0;
    std::vector<quintptr> wParams;
    std::vector<std::string> tags;
};
