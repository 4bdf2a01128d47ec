#pragma once

#include "Prompter.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A prompter for tests: installs itself while it lives, writes down every question and answers from
// queues filled beforehand. A question with no answer queued gets the cancelling answer (IDCANCEL, or
// IDNO/IDOK where there is no cancel button; an empty path; no font), so a forgotten answer shows up as
// a cancelled prompt, never as a hang.
class CScriptedPrompter final : public IPrompter {
public:
    struct Question {
        std::string kind; // "MessageBox", "Open", "Save", "Folder", "Font"
        QString text; // the message, or the suggested path or folder
        QString caption;
        UINT type = 0;
        QString filter; // the file chooser's filter
    };

    CScriptedPrompter();
    ~CScriptedPrompter() override;
    CScriptedPrompter(const CScriptedPrompter&) = delete;
    CScriptedPrompter& operator=(const CScriptedPrompter&) = delete;

    void AnswerMessageBox(int id) { m_boxAnswers.push_back(id); }
    // Runs once while the next message box is up, as what the event loop delivers meanwhile would.
    void DuringNextMessageBox(std::function<void()> event) { m_duringBox = std::move(event); }
    // Answers the file and folder choosers, in the order they ask.
    void AnswerFile(const QString& path) { m_fileAnswers.push_back(path); }
    void AnswerFont(const PromptFont& font) { m_fontAnswers.push_back(font); }

    const std::vector<Question>& Questions() const { return m_questions; }

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) override;
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                            const QString& filter) override;
    QString GetFolderName(QWidget* parent, const QString& caption) override;
    bool ChooseFont(QWidget* parent, PromptFont& font) override;

private:
    QString NextFile();

    std::deque<int> m_boxAnswers;
    std::function<void()> m_duringBox;
    std::deque<QString> m_fileAnswers;
    std::deque<PromptFont> m_fontAnswers;
    std::vector<Question> m_questions;
    IPrompter* m_previous;
};
