#pragma once

#include <QString>
#include <QTextCharFormat>

class QWidget;

// The choosers that chat text views open; the real dialogs in the program, answered by fakes in tests.
class ChatPrompter {
public:
    struct SaveRequest {
        QString title;
        QString filter;
        QString suggestedName;
        QString defaultSuffix;
    };

    virtual ~ChatPrompter() = default;
    // Starts from format; true and the chosen format in it on OK.
    virtual bool ChooseFont(QWidget* parent, QTextCharFormat& format) = 0;
    // The chosen path, or an empty text when cancelled. Overwriting is confirmed inside.
    virtual QString ChooseSavePath(QWidget* parent, const SaveRequest& request) = 0;
};

ChatPrompter& DialogChatPrompter();
