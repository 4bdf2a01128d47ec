#include "ChatDlg.h"

#include "CTransferManage.h"
#include "ChatBroadcast.h"
#include "ChatMarkup.h"
#include "ChatPictureQueue.h"
#include "ChatRequestBuilders.h"
#include "ChatRichEd.h"
#include "ChatStyleFormat.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "SendKeyMenu.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QDateTime>
#include <QMenu>

#include <cstring>
#include <vector>

namespace {

constexpr char kWarnCaption[] = "警告";
constexpr char kErrorCaption[] = "错误";

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

std::string TimenowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
}

} // namespace

std::string CChatDlg::BuildMarkup(const std::string& text) const
{
    ChatFontStyle* style = m_pSendStyle;
    return BuildChatMarkup(&style, text);
}

void CChatDlg::OnSend()
{
    if (!m_editInput)
        return;
    m_editInput->setFocus();
    const std::string text = m_editInput->GetMessageText();
    if (text.empty()) {
        AppendNoticeText(Gbk("发送内容不能为空，请重新输入。\r\n").c_str());
        return;
    }
    // A text too long for one message stays in the input box for the user to shorten.
    const std::string markup = text.size() < kMaxSendBytes ? BuildMarkup(text) : std::string();
    if (text.size() >= kMaxSendBytes || markup.size() >= kMaxSendBytes) {
        Prompter().MessageBox(this, Text("对不起，您输入的内容太长。"), Text(kWarnCaption), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_sending.NoteSent(markup);
    if (m_nBroadcast != 0) {
        m_broadcast->Start(markup);
        return;
    }

    OutgoingPictures pictures;
    const int inBox = m_editInput->CountPictures();
    if (inBox > 0) {
        IChatPictureQueue* queue = ChatPictureQueue();
        if (queue && queue->CountPendingSends(m_nAddr) >= kMaxPendingPictureSends) {
            AppendNoticeText(Gbk("正在处理其它图片传输任务，请稍后再发送图片给对方。\r\n").c_str());
            return;
        }
        CollectPictures(&pictures);
    }
    const bool peerAway = m_pPeer && m_pPeer->presenceClass >= kPresenceHidden;
    CTransferManage* engine = CTransferManage::Instance();
    // A peer that has not answered the version announcement yet is not taken for too old.
    const bool peerTooOld =
        !peerAway && engine && engine->KnowsPeerVersion(m_nAddr) && engine->CheckPeerVersion(m_nAddr) == -1;
    // Why the peer cannot take pictures; null when it can.
    const char* noPictures = peerAway ? "对方隐身或不在线，将无法收到您文字中包含的图片。\r\n"
        : peerTooOld                  ? "对方版本太低，将无法收到您文字中包含的图片。\r\n"
                                      : nullptr;
    m_nTypingState = 0;
    if (inBox > 0 && noPictures && text.size() <= static_cast<std::size_t>(inBox)) {
        // Pictures alone would reach the peer as an empty text.
        AppendNoticeText(Gbk(noPictures).c_str());
        m_editInput->ClearContent();
        m_editInput->setCurrentCharFormat(m_cfInput);
        return;
    }
    const OutgoingPictures sent = noPictures ? OutgoingPictures() : pictures;

    const std::int32_t seq = m_sending.NextSeq();
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    std::vector<const char*> names;
    for (const std::string& name : sent.names)
        names.push_back(name.c_str());
    const int built = BuildChatMessage(nullptr, g_dwLoginUid, m_nAddr, 1, markup.c_str(), TimenowText().c_str(),
                                       static_cast<std::int32_t>(m_nAddr), seq, nullptr, 0, names.data(),
                                       sent.positions.data(), static_cast<int>(names.size()), wire.data(), wire.size());
    const int length = static_cast<int>(std::strlen(wire.data()));
    if (!built || m_pTransport->SendToServer(wire.data(), length) != 1) {
        // Nothing went out: the text stays in the input box for another try.
        AppendNoticeText(Gbk("消息发送不成功!\r\n").c_str());
        return;
    }
    m_sending.Queue(wire.data());
    if (m_pMainDlg)
        m_pMainDlg->TouchRecentContact(m_nAddr);
    OfferPictures(sent);
    ShowOwnMessage(markup.c_str(), pictures.paths.data(), pictures.positions.data(),
                   static_cast<int>(pictures.paths.size()));
    if (inBox > 0 && noPictures)
        AppendNoticeText(Gbk(noPictures).c_str());
    m_editInput->ClearContent();
    m_editInput->setCurrentCharFormat(m_cfInput);
}

int CChatDlg::SendQuickText(const char* text, int length)
{
    if (m_editInput)
        m_editInput->setFocus();
    if (length > kMaxSendBytes) {
        Prompter().MessageBox(this, Text("每次发送的文字不能超过300字"), Text(kErrorCaption),
                              MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (length <= 0 || !text) {
        Prompter().MessageBox(this, Text("不能发送空字符"), Text(kErrorCaption), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const std::string markup = BuildMarkup(std::string(text, static_cast<std::size_t>(length)));
    m_sending.NoteSent(markup);
    if (m_nBroadcast != 0)
        m_broadcast->Start(markup);
    else
        SendTextDirect(m_nAddr, markup, 0, true);
    return 1;
}

bool CChatDlg::SendTextDirect(std::uint32_t recipient, const std::string& markup, std::int32_t tidOwner, bool keepInput)
{
    const std::int32_t seq = m_sending.NextSeq();
    std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
    const std::int32_t owner = tidOwner != 0 ? tidOwner : static_cast<std::int32_t>(recipient);
    const int built = BuildChatMessage(nullptr, g_dwLoginUid, recipient, 1, markup.c_str(), TimenowText().c_str(),
                                       owner, seq, nullptr, 0, nullptr, nullptr, 0, wire.data(), wire.size());
    const int length = static_cast<int>(std::strlen(wire.data()));
    if (!built || markup.size() > static_cast<std::size_t>(kMaxSendBytes)
        || m_pTransport->SendToServer(wire.data(), length) != 1)
        return false;
    m_sending.Queue(wire.data());
    if (m_pMainDlg)
        m_pMainDlg->TouchRecentContact(recipient);
    if (!keepInput && m_editInput)
        m_editInput->ClearContent();
    ShowOwnMessage(markup.c_str());
    return true;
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
        SendQuickText(phrase->c_str(), static_cast<int>(phrase->size()));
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
