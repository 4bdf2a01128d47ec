/*
 * Sends the draft and quick phrases through the outbox and keeps the input font, the outgoing
 * style and the saved font settings in step. Loading or choosing a font goes through
 * ApplyInputFont, which sets the input format and the outbox style together, so what is typed
 * looks like what is sent. Quick phrases are tied to menu entries by consecutive command ids.
 */
#include "ChatDlg.h"

#include "ChatMarkup.h"
#include "ChatOutbox.h"
#include "ChatRichEd.h"
#include "ChatStyleFormat.h"
#include "ClientSettings.h"
#include "Prompter.h"
#include "SendKeyMenu.h"
#include "UserSettings.h"

#include <QMenu>

void CChatDlg::OnSend()
{
    if (m_editInput)
        m_outbox->SendDraft();
}

CChatOutbox& CChatDlg::Outbox() const
{
    return *m_outbox;
}

std::unique_ptr<QMenu> CChatDlg::BuildQuickPhraseMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // Ids follow the order of the loaded phrases, which OnQuickPhraseCommand counts on to find the
    // text again.
    int id = ID_FIRST_QUICK_PHRASE;
    for (const QString& text : m_quickPhrases.LoadMenu())
        menu->addAction(text)->setData(id++);
    // The replies are kept in the main window's quick-reply settings.
    if (m_pMainDlg) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("快速回复设置..."))->setData(static_cast<int>(ID_QUICK_REPLY_SETTINGS));
    }
    return menu;
}

void CChatDlg::OnQuickPhraseCommand(int id)
{
    // Id 9026 less the first id 9024 gives phrase 2, the third entry. A null answer sends nothing.
    if (const std::string* phrase = m_quickPhrases.MenuPhrase(id - ID_FIRST_QUICK_PHRASE))
        m_outbox->SendQuick(phrase->c_str(), static_cast<int>(phrase->size()));
}

void CChatDlg::InitInputFont()
{
    COLORREF colour = 0;
    const QFont font = LoadChatInputFont(&colour);
    ApplyInputFont(font, colour);
}

void CChatDlg::ApplyInputFont(const QFont& font, COLORREF colour)
{
    // Starting from a fresh format keeps no property of the previous font.
    m_cfInput = QTextCharFormat();
    m_cfInput.setFont(font);
    m_cfInput.setForeground(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    if (m_editInput)
        m_editInput->SetDefaultFormat(m_cfInput);
    m_outbox->SetStyle(ChatStyleOfFont(font, colour));
}

void CChatDlg::OnChooseFont()
{
    PromptFont chosen{m_cfInput.font(), m_cfInput.foreground().color()};
    if (Prompter().ChooseFont(this, chosen)) {
        ApplyInputFont(chosen.font, RGB(chosen.color.red(), chosen.color.green(), chosen.color.blue()));
        // Read after ApplyInputFont, so the saved values are the ones the outbox now uses. A
        // cancelled dialog changes and saves nothing.
        const ChatFontStyle& s = m_outbox->Style();
        SaveFontSettings(s.face, s.size, static_cast<long>(s.colour), s.bold, s.italic, s.underline);
    }
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::SetSendKey(int mode)
{
    SetSendKeyMode(mode);
    ShowHint(SendKeyHint());
    if (m_editInput)
        m_editInput->setFocus();
}
