#pragma once

#include "Prompter.h"

class QFileDialog;

// The prompter that asks a person: modal Qt message boxes and choosers, with the usual Chinese button texts.
class CWidgetPrompter final : public IPrompter {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) override;
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                            const QString& filter) override;
    QString GetSaveFileNameUnasked(QWidget* parent, const QString& caption, const QString& suggestedPath,
                                   const QString& filter) override;
    QString GetFolderName(QWidget* parent, const QString& caption) override;
    bool ChooseFont(QWidget* parent, PromptFont& font) override;

private:
    static constexpr int kFileDialogWidth = 760;
    static constexpr int kFileDialogHeight = 460;

    // The first path chosen, or empty when cancelled.
    static QString Chosen(QFileDialog& dialog);
};
