/*
 * Backs the choosers of the chat views with Qt's modal font and file dialogs, through one shared
 * object that keeps nothing between calls.
 */
#include "ChatPrompter.h"

#include <QFileDialog>
#include <QFontDialog>

namespace {

class DialogPrompter : public ChatPrompter {
public:
    bool ChooseFont(QWidget* parent, QTextCharFormat& format) override
    {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, format.font(), parent);
        // When cancelled, ok is false and format keeps its old font.
        if (ok)
            format.setFont(font);
        return ok;
    }

    QString ChooseSavePath(QWidget* parent, const SaveRequest& request) override
    {
        QFileDialog dialog(parent, request.title, request.suggestedName, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Completes a name typed without an extension.
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
};

} // namespace

ChatPrompter& DialogChatPrompter()
{
    static DialogPrompter prompter;
    return prompter;
}
