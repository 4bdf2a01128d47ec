#include "ChatDlg.h"

#include "ChatBroadcast.h"
#include "ChatMarkup.h"
#include "ChatOutbox.h"
#include "ChatRichEd.h"
#include "ChatStyleFormat.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "SendKeyMenu.h"
#include "UserSettings.h"

#include <QMenu>

namespace {

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

} // namespace

void CChatDlg::OnSend()
{
    if (m_editInput)
        m_outbox->SendDraft();
}

CChatOutbox& CChatDlg::Outbox() const
{
    return *m_outbox;
}

void CChatDlg::OnMessageAck(const char* tid)
{
    m_sending.OnAck(tid, m_nAddr);
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::OnSendDone(const char*)
{
    // A group broadcast shows its text once, when the first answer comes.
    if (!m_broadcast->EndGroupWait())
        return;
    if (m_btnSend)
        m_btnSend->setEnabled(!m_broadcast->IsRunning());
    if (m_editInput)
        m_editInput->ClearContent();
    const std::string name = m_pMainDlg ? m_pMainDlg->OwnDisplayName() : std::string(g_Settings.szSignName);
    if (CChatRichEd* history = HistoryEdit())
        history->AppendTextWithEmoticons(name + QStringToGbk(m_sending.SendTime()), m_cfOwnName);
    AppendChatText(m_sending.LastSent().c_str(), true);
    AppendChatText("\r\n", false);
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::OnSendFailed(const char* tid)
{
    m_broadcast->EndGroupWait();
    if (m_editInput)
        m_editInput->setFocus();
    if (m_btnSend)
        m_btnSend->setEnabled(true);
    m_sending.Drop(tid);
    AppendNoticeText(Gbk("消息发送不成功!\r\n").c_str());
}

std::unique_ptr<QMenu> CChatDlg::BuildQuickPhraseMenu()
{
    auto menu = std::make_unique<QMenu>(this);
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
    m_cfInput = QTextCharFormat();
    m_cfInput.setFont(font);
    m_cfInput.setForeground(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    if (m_editInput)
        m_editInput->SetDefaultFormat(m_cfInput);
    ChatFontSet(&m_pSendStyle, ChatStyleOfFont(font, colour));
}

void CChatDlg::OnChooseFont()
{
    PromptFont chosen{m_cfInput.font(), m_cfInput.foreground().color()};
    if (Prompter().ChooseFont(this, chosen)) {
        ApplyInputFont(chosen.font, RGB(chosen.color.red(), chosen.color.green(), chosen.color.blue()));
        const ChatFontStyle& s = *m_pSendStyle;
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
