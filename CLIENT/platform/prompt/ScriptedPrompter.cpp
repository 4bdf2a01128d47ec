/*
 * Answers prompts from queues while the object is installed as the current prompter. Each call
 * records its question first and only then looks for an answer, so unanswered prompts are listed
 * too. The open, save and folder choosers all draw on one queue through NextFile(), so their
 * answers must be queued in the order the prompts will come.
 */
#include "ScriptedPrompter.h"

#include <utility>

CScriptedPrompter::CScriptedPrompter()
    : m_previous(SetPrompter(this))
{
}

CScriptedPrompter::~CScriptedPrompter()
{
    // Puts back whatever was installed before, so nested prompters must be destroyed in the
    // reverse order of their creation.
    SetPrompter(m_previous);
}

int CScriptedPrompter::MessageBox(QWidget*, const QString& text, const QString& caption, UINT type)
{
    m_questions.push_back(Question{ "MessageBox", text, caption, type });
    // The callback is taken out of the member before it runs, so a message box it opens itself
    // does not start it again. It runs before the queue is read and may still add the answer.
    if (m_duringBox)
        std::exchange(m_duringBox, {})();
    if (!m_boxAnswers.empty()) {
        const int answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
        return answer;
    }
    // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves
    // 0x04.
    switch (type & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

QString CScriptedPrompter::NextFile()
{
    if (m_fileAnswers.empty())
        return {};
    QString path = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return path;
}

QString CScriptedPrompter::GetOpenFileName(QWidget*, const QString& caption, const QString& folder,
                                           const QString& filter)
{
    m_questions.push_back(Question{ "Open", folder, caption, 0, filter });
    return NextFile();
}

QString CScriptedPrompter::GetSaveFileName(QWidget*, const QString& caption, const QString& suggestedPath,
                                           const QString& filter)
{
    m_questions.push_back(Question{ "Save", suggestedPath, caption, 0, filter });
    return NextFile();
}

QString CScriptedPrompter::GetFolderName(QWidget*, const QString& caption)
{
    m_questions.push_back(Question{ "Folder", {}, caption, 0 });
    return NextFile();
}

bool CScriptedPrompter::ChooseFont(QWidget*, PromptFont& font)
{
    m_questions.push_back(Question{ "Font", font.font.family(), {}, 0 });
    if (m_fontAnswers.empty())
        return false;
    font = m_fontAnswers.front();
    m_fontAnswers.pop_front();
    return true;
}
