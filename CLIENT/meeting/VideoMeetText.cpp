/*
 * Handles the written conversation of the meeting: the input row, sent and received lines, join
 * prompts with their clickable answers, and the choice of whom a line is for. OnSendText turns the
 * input into markup and shows the line in the text view only once the send call has succeeded; a
 * received line passes through OnTextMsg and AppendMarkup into the same view. The member tree, the
 * recipient list and privateTalk together decide the addressee. A clicked link returns as a tag to
 * OnChatLink, which checks its fixed layout before acting on it.
 */
#include "VideoMeetDlg.h"

#include "ChatLink.h"
#include "ChatMarkup.h"
#include "ChatRichEd.h"
#include "ChatStyleFormat.h"
#include "ClientSettings.h"
#include "FacePicking.h"
#include "GbkText.h"
#include "MeetCompactButtons.h"
#include "MeetTextLinks.h"
#include "MeetingRequests.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"
#include "SendKeyMenu.h"
#include "ServerEvents.h"
#include "TreeCtrlEx.h"
#include "UserSettings.h"
#include "VmtSidePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr COLORREF kRed = 255;
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kOwnLine = RGB(50, 50, 50);
constexpr UINT IDS_EMPTY = 32827;
constexpr UINT IDS_TOO_LONG = 32833;
constexpr UINT IDS_WARNING = 32829;
constexpr UINT IDS_ERROR = 32841;
constexpr int kInviteLimit = 100;
constexpr std::uint32_t kFirstPersonUid = 10000;
// The host's answer to an application to join: code, second code, then uid and answer.
constexpr char kApplyCode[] = "FSBJON";
constexpr char kApplySub[] = "000000";

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// A text with the room term (and a name) in its %1 (and %2) places (GBK).
std::string RoomText(const char* utf8)
{
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(MeetingRoomWord)));
}

std::string NamedRoomText(const char* utf8, const std::string& gbkName)
{
    // Both places are filled by one arg call, so a member name that itself contains "%2" is not
    // taken for a place to fill.
    return QStringToGbk(QString::fromUtf8(utf8).arg(GbkToQString(gbkName), GbkToQString(MeetingRoomWord)));
}

QPushButton* ToolButton(QWidget* parent, int id, const QString& text, const QString& tip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setToolTip(tip);
    // Push buttons in a dialog are auto-default otherwise, and Enter could then press one of them.
    button->setAutoDefault(false);
    LetShrinkToText(*button);
    return button;
}

} // namespace

QWidget* CVideoMeetDlg::BuildInputArea(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    m_fontButton = ToolButton(area, 1974, QStringLiteral("字体"), QStringLiteral("选择字体"));
    m_faceButton = ToolButton(area, 1341, QStringLiteral("表情"), QStringLiteral("选择表情"));
    m_backgroundButton = ToolButton(area, 1342, QStringLiteral("背景"), QStringLiteral("选择背景图片"));
    m_inviteButton = ToolButton(area, 1284, QStringLiteral("邀请"), QStringLiteral("邀请他人参加会议"));
    m_publishButton = ToolButton(area, 1395, QStringLiteral("发布"), QStringLiteral("发布公告"));
    m_clearButton = ToolButton(area, 1396, QStringLiteral("清除"), QStringLiteral("清除公告"));
    m_recipients = new QComboBox(area);
    m_recipients->setObjectName(QStringLiteral("combo1035"));
    // Entry 0 carries uid 0 and stands for everyone. The other methods rely on it being first: an
    // index above 0 means a single member.
    m_recipients->addItem(QStringLiteral("所有人"), 0u);
    m_recipients->setCurrentIndex(0);
    m_privateBox = new QCheckBox(QStringLiteral("私谈"), area);
    m_privateBox->setObjectName(QStringLiteral("check1288"));
    for (QWidget* tool : std::initializer_list<QWidget*>{m_fontButton, m_faceButton, m_backgroundButton, m_inviteButton,
                                                         m_publishButton, m_clearButton, m_recipients, m_privateBox})
        tools->addWidget(tool);
    tools->addStretch();
    column->addLayout(tools);

    auto* inputRow = new QHBoxLayout;
    m_input = new CChatRichEd(area);
    m_input->setObjectName(QStringLiteral("meetInput"));
    m_input->setMaximumHeight(80);
    m_input->SetTextLimit(INPUT_LIMIT);
    m_input->SetOwnerUid(m_host.OwnUid());
    // Sends the input's key presses through eventFilter, where the send key is picked out.
    m_input->installEventFilter(this);
    m_sendButton = ToolButton(area, 1206, QStringLiteral("发送(&S)"), QString());
    m_sendKeyButton = ToolButton(area, 1344, QStringLiteral("↓"), QString());
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_sendButton);
    inputRow->addWidget(m_sendKeyButton);
    column->addLayout(inputRow);

    connect(m_sendButton, &QPushButton::clicked, this, [this] { OnSendText(); });
    connect(m_sendKeyButton, &QPushButton::clicked, this, [this] { OnSendKeyMenu(); });
    connect(m_fontButton, &QPushButton::clicked, this, [this] { OnChooseFont(); });
    connect(m_faceButton, &QPushButton::clicked, this, [this] { OnEmoticon(); });
    connect(m_backgroundButton, &QPushButton::clicked, this, [this] { OnChooseBackground(); });
    connect(m_inviteButton, &QPushButton::clicked, this, [this] { OnInvite(false); });
    connect(m_publishButton, &QPushButton::clicked, this, [this] { OnPublishBulletin(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { OnClearBulletin(); });
    connect(m_privateBox, &QCheckBox::clicked, this, [this] { OnPrivateTalk(); });
    connect(m_recipients, &QComboBox::currentIndexChanged, this, [this] { OnRecipientChanged(); });

    COLORREF colour = 0;
    const QFont font = LoadChatInputFont(&colour);
    // Comes after m_input has been created, since SetInputFont writes to it.
    SetInputFont(font, colour);
    m_input->setFocus();
    return area;
}

// Keeps three copies of the chosen font and colour together: m_inputFormat for lines shown here,
// the input's default format, and m_ownStyle, from which OnSendText builds the markup for the
// others. Changing one alone would make the sent line differ from what the user sees.
void CVideoMeetDlg::SetInputFont(const QFont& font, COLORREF colour)
{
    m_inputFormat = QTextCharFormat();
    m_inputFormat.setFont(font);
    m_inputFormat.setForeground(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    m_input->SetDefaultFormat(m_inputFormat);
    ChatFontSet(m_ownStyle.slot(), ChatStyleOfFont(font, colour));
}

void CVideoMeetDlg::ApplyOwnRole(bool isHost)
{
    m_publishButton->setEnabled(isHost);
    m_clearButton->setEnabled(isHost);
    EnableMenuCommand(ID_PUBLISH_BULLETIN, isHost);
    EnableMenuCommand(ID_CLEAR_BULLETIN, isHost);
    m_sidePage->SetOwnHostLook(isHost);
    if (isHost)
        return;
    // An attendee has no bulletin commands, and the invite button asks for the speaking right instead.
    m_publishButton->setFixedSize(1, 1);
    m_clearButton->setFixedSize(1, 1);
    m_inviteButton->setText(QStringLiteral("发言"));
    m_inviteButton->setToolTip(QStringLiteral("申请发言权"));
    // The text has just changed, so the button is fitted to it again.
    LetShrinkToText(*m_inviteButton);
}

std::string CVideoMeetDlg::MemberName(std::uint32_t uid)
{
    // An empty nick counts as none, and the host's display name is used, as it is for a uid that
    // is not a member.
    if (const ConferenceMember* member = FindMember(uid); member && member->user.nick[0])
        return member->user.nick;
    return m_host.UserDisplayName(uid);
}

bool CVideoMeetDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_input || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // A true result ends the event here, so a key that was taken as the send key does not also
    // reach the input.
    return TakeSendKey(*static_cast<QKeyEvent*>(event), *m_input, [this] { OnSendText(); });
}

void CVideoMeetDlg::OnSendText()
{
    m_input->setFocus();
    // The host may speak without having been given the right; anyone else needs hasSpeakRight.
    if (localIsHost == 0 && hasSpeakRight == 0) {
        AppendText(Gbk("您没有发言权，请首先向主持人申请发言权。\r\n  "), kRed, false);
        return;
    }
    const std::string text = m_input->GetMessageText();
    if (text.empty()) {
        ResMessageBox(IDS_EMPTY, IDS_ERROR, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Markup is built only for text below MAX_LINE; longer text leaves it empty and is caught by
    // the first half of the next check. The second half is needed because the style tags can push
    // a text that fits over the limit. A length of exactly MAX_LINE is refused in both cases.
    const std::string markup = text.size() < MAX_LINE ? BuildChatMarkup(m_ownStyle.slot(), text) : std::string();
    if (text.size() >= MAX_LINE || markup.size() >= MAX_LINE) {
        ResMessageBox(IDS_TOO_LONG, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::uint32_t target = m_recipients->currentIndex() > 0 ? m_recipients->currentData().toUInt() : 0;
    // Private needs a single recipient: with everyone chosen, target is 0 and the line goes out as
    // public even if privateTalk is set.
    const int isPrivate = privateTalk != 0 && target != 0 ? 1 : 0;
    if (target != 0 && !FindMember(target)) {
        qCInfo(lcMeeting) << "the line's recipient" << target << "left the room; the line stays in the input";
        return;
    }
    // The second argument holds the uid only for a private line, while the third names the
    // addressee in both cases. For member 10006 a private line passes 10006, 10006, 1 and a public
    // one 0, 10006, 0. On failure the input is left as it is, so the user can send again.
    if (!SendMeetingText(roomId, isPrivate ? target : 0, target, isPrivate, "html", markup.c_str())) {
        AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
        return;
    }
    const std::string targetName = target != 0 ? MemberName(target) : Gbk("所有人");
    const std::string header = isPrivate ? localName + Gbk(" 私下向 ") + targetName + Gbk(" 说：")
                                         : localName + Gbk(" 向 ") + targetName + Gbk(" 说：");
    AppendText(header, kBlue, false);
    // A copy, so the line appears in the user's font but in dark grey, and the colour chosen for
    // typing stays untouched.
    QTextCharFormat own = m_inputFormat;
    own.setForeground(QColor(GetRValue(kOwnLine), GetGValue(kOwnLine), GetBValue(kOwnLine)));
    if (CChatRichEd* view = TextView()) {
        view->AppendTextWithEmoticons(text, own);
        view->AppendText("\r\n", own);
    }
    m_input->ClearContent();
    // Typing goes on in the chosen font after the content has been cleared.
    m_input->setCurrentCharFormat(m_inputFormat);
    m_input->setFocus();
}

void CVideoMeetDlg::OnTextMsg(const MeetingDataRecord& record)
{
    // Lines are accepted only from members of the room; the check comes before the name lookup,
    // which would otherwise fall back to the host's name for a stranger.
    if (!FindMember(record.src)) {
        qCInfo(lcMeeting) << "a line from" << record.src << ", who is no member; dropped";
        return;
    }
    std::string header = MemberName(record.src);
    if (record.targetid == 0) {
        header += Gbk(" 向 所有人 说：");
    } else {
        // A line to this user needs no member lookup for its target; any other target must be in
        // the room, or the whole line is dropped.
        const bool toMe = record.targetid == m_host.OwnUid();
        if (!toMe && !FindMember(record.targetid)) {
            qCInfo(lcMeeting) << "a line to" << record.targetid << ", who is no member; dropped";
            return;
        }
        const std::string targetName = toMe ? Gbk("您") : MemberName(record.targetid);
        // The conditional binds more loosely than the plus signs, so targetName is part of the
        // public wording only.
        header += record.isPrivate ? Gbk(" 私下向 您 说：") : Gbk(" 向 ") + targetName + Gbk(" 说：");
    }
    AppendText(header, kBlue, false);
    AppendMarkup(record.data);
    FlashCaption();
}

void CVideoMeetDlg::AppendMarkup(const char* markup)
{
    CChatRichEd* view = TextView();
    if (!view)
        return;
    // Room for as many characters as the markup has, plus the terminating zero; the parser is
    // given this size as its limit.
    std::vector<char> plain(std::strlen(markup) + 1);
    // Parsing yields the plain text and also the sender's style, so it has to run before the
    // format is made from m_incomingStyle.
    ParseChatMarkup(m_incomingStyle.slot(), plain.data(), plain.size(), markup);
    const QTextCharFormat format = ChatStyleFormat(m_incomingStyle.style(), view->DefaultFormat(), m_inputFormat);
    AppendTextWithAddresses(*view, plain.data(), format);
    view->AppendText("\r\n", format);
}

void CVideoMeetDlg::FlashCaption()
{
    // Draws attention to the window only while it is not the active one, and lasts until it
    // becomes active.
    QApplication::alert(this);
}

void CVideoMeetDlg::OnJoinApply(const MeetingApplyRecord& record)
{
    if (localIsHost == 0) {
        qCInfo(lcMeeting) << "an application of" << record.uid << "reached a window without host rights; ignored";
        return;
    }
    const std::string name = m_host.UserDisplayName(record.uid);
    FlashCaption();
    CChatRichEd* view = TextView();
    // Both tags are built before any text is added, so a missing view or a tag that does not fit
    // leaves no half-written prompt. The tags differ in the answer character: '0' accepts and '1'
    // refuses, as OnChatLink reads them.
    char accept[64] = {};
    char refuse[64] = {};
    if (!view || !BuildLinkTag(accept, sizeof accept, kApplyCode, kApplySub, static_cast<long>(record.uid), '0', 0, "") ||
        !BuildLinkTag(refuse, sizeof refuse, kApplyCode, kApplySub, static_cast<long>(record.uid), '1', 0, ""))
        return;
    AppendNotice(NamedRoomText("%1 向您申请加入%2,您是要 ", name));
    view->AppendLink(Gbk("接收"), accept, view->LinkFormat(), true);
    AppendNotice(Gbk("还是"));
    view->AppendLink(Gbk("谢绝"), refuse, view->LinkFormat(), true);
    AppendNotice(Gbk("该请求。\r\n"));
}

namespace {

// "FSBJON:000000:0000010006:0:000" then the extra text its last field counts: code, second code, uid, answer.
bool IsWellFormedLink(std::string_view link)
{
    // The fixed part: 6 for the code, 6 for the second code, 10 for the uid, 1 for the answer, 3
    // for the length and 4 colons make 30.
    constexpr std::size_t kHead = 30;
    const auto digits = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i) {
            if (link[i] < '0' || link[i] > '9')
                return false;
        }
        return true;
    };
    // The length is tested first, because the positions after it are read without a check of their
    // own. 999 is the largest extra length that three digits can state.
    if (link.size() < kHead || link.size() > kHead + 999 || link[6] != ':' || link[13] != ':' || link[24] != ':' ||
        link[26] != ':' || (link[25] != '0' && link[25] != '1') || !digits(14, 10) || !digits(27, 3))
        return false;
    // The stated length must match exactly: a link ending its head in "005" has to be 35
    // characters long.
    return std::strtoul(std::string(link.substr(27, 3)).c_str(), nullptr, 10) == link.size() - kHead;
}

} // namespace

void CVideoMeetDlg::OnChatLink(const char* tag)
{
    // A null tag becomes an empty link, which is too short and is turned away as malformed.
    const std::string_view link = tag ? tag : "";
    if (!IsWellFormedLink(link)) {
        qCWarning(lcMeeting) << "malformed room link" << QString::fromLatin1(link.data(), static_cast<int>(std::min<std::size_t>(link.size(), 64)))
                             << "; ignored";
        return;
    }
    // A prompt is answered once: both of its links go at the first click.
    DisableLinksOfPrompt(tag);
    const std::string code(link.substr(0, 6));
    // Base 10 is given so that the leading zeros are plain padding: "0000010006" gives 10006.
    const auto uid = static_cast<std::uint32_t>(std::strtoul(std::string(link.substr(14, 10)).c_str(), nullptr, 10));
    const bool accepted = link[25] == '0';
    // Handled before the member check below, since an applicant is not in the room yet and would
    // be ignored there.
    if (code == kApplyCode) {
        SendMeetingApplyAnswer(roomId, uid, mcuAddress, static_cast<int>(mcuPort), static_cast<int>(mcuVport),
                               accepted ? "ok" : "no");
        const std::string name = m_host.UserDisplayName(uid);
        AppendNotice(NamedRoomText(accepted ? "您接收了 %1 进入%2的申请.\r\n\r\n" : "您拒绝了 %1 进入%2的申请.\r\n\r\n", name));
        return;
    }
    if (!FindMember(uid)) {
        qCInfo(lcMeeting) << "room link" << code.c_str() << "names" << uid << ", who is in neither list; ignored";
        return;
    }
    // The handlers are tried in turn, and the first that returns true ends the search. Only a code
    // that none of them takes is looked at for the CR prefix.
    if (!AnswerLinkRequest(code.c_str(), uid, accepted) && !AnswerHostPrompt(code.c_str(), uid, accepted)
        && !AnswerGrantOffer(code.c_str(), uid, accepted)) {
        if (code.compare(0, 2, "CR") == 0)
            CancelOwnRequest(tag);
        else
            qCInfo(lcMeeting) << "room link code" << code.c_str() << "is unknown; ignored";
    }
    // The view shows the used links as plain text at once; nothing is clicked on the user's behalf.
    if (CChatRichEd* view = TextView())
        view->viewport()->update();
}

void CVideoMeetDlg::OnInvite(bool fromMenu)
{
    // For an attendee the button in the input row serves to apply for the speaking right, so only
    // the menu command explains that inviting is refused.
    if (localIsHost == 0) {
        if (fromMenu)
            AppendText(Gbk("您不是主持人，不能邀请他人加入。\r\n"), kRed, false);
        else
            OnApplySpeak();
        return;
    }
    const std::vector<std::uint32_t> chosen = m_host.RunInviteDialog(this, kInviteLimit);
    // Those already in the room are passed over without a message. The first failed send ends the
    // loop, and invitations sent before it stand.
    for (const std::uint32_t uid : chosen) {
        if (FindMember(uid))
            continue;
        if (!SendMeetingInvite(roomId, uid, mcuAddress, static_cast<int>(mcuPort), static_cast<int>(mcuVport),
                               roomName.c_str(), roomSubject.c_str())) {
            AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
            return;
        }
        AppendText(QStringToGbk(QStringLiteral("您已经邀请了用户 %1 进入%2，请等待回应。\r\n")
                                    .arg(uid)
                                    .arg(GbkToQString(MeetingRoomWord))),
                   kRed, false);
    }
}

void CVideoMeetDlg::OnChooseFont()
{
    QFont font;
    COLORREF colour = 0;
    // If no font is chosen, the present one stays in use.
    if (ChooseChatInputFont(this, m_inputFormat, &font, &colour))
        SetInputFont(font, colour);
    m_input->setFocus();
}

void CVideoMeetDlg::OnEmoticon()
{
    const FacePickAnswer chosen = PickFaceBeside(m_pickFace, m_faceButton, GetSafeHwnd(), m_host.OwnUid());
    // Only built-in faces go into the input; a custom one is answered with a notice, and an answer
    // of another kind changes nothing.
    if (chosen.kind == kPickFaceBuiltin && !m_input->InsertEmoticonByIndex(chosen.index))
        qCWarning(lcMeeting) << "emoticon" << chosen.index << "not inserted";
    else if (chosen.kind == kPickFaceCustom)
        AppendAlert(Gbk("系统提示："), RoomText("%1不支持自定义表情的发送，请选择系统表情!"));
    m_input->setFocus();
}

void CVideoMeetDlg::OnSendKeyMenu()
{
    ChooseSendKeyMode(this);
    m_input->setFocus();
}

// Switches private talk on or off, but turns it straight back off while everyone is the recipient.
// The click has already changed the box by itself, so the box is set again from privateTalk;
// setChecked does not emit clicked, so this does not call itself.
void CVideoMeetDlg::OnPrivateTalk()
{
    privateTalk = privateTalk ? 0 : 1;
    if (privateTalk && m_recipients->currentIndex() <= 0)
        privateTalk = 0;
    m_privateBox->setChecked(privateTalk != 0);
}

void CVideoMeetDlg::OnRecipientChanged()
{
    // Going from one member to another keeps private talk on; going back to everyone ends it,
    // since there is no single person left to talk to.
    if (m_recipients->currentIndex() > 0 || !privateTalk)
        return;
    privateTalk = 0;
    m_privateBox->setChecked(false);
}

void CVideoMeetDlg::OnTreeClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const std::uint32_t uid = item->data(0, Qt::UserRole).toUInt();
    pageMemberUid = uid;
    // An entry without a parent is a group heading and not a member, so it brings back the own
    // command page.
    const ConferenceMember* member = item->parent() ? FindMember(uid) : nullptr;
    ShowMemberCommands(member && member->isHost, member ? uid : 0);
    // With member 10006 at entry 3 of the list, a click on that member selects entry 3. A heading,
    // the own entry, a uid below 10000 or a member not in the list selects entry 0, and that
    // change also ends private talk through OnRecipientChanged.
    const int entry = item->parent() ? m_recipients->findData(uid) : -1;
    if (!item->parent())
        item->setExpanded(!item->isExpanded());
    // Members with small uids and the own entry are not talked to alone.
    m_recipients->setCurrentIndex(uid >= kFirstPersonUid && uid != m_host.OwnUid() && entry > 0 ? entry : 0);
}

void CVideoMeetDlg::OnTreeDoubleClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (!item->parent()) {
        item->setExpanded(false);
        return;
    }
    const std::uint32_t uid = item->data(0, Qt::UserRole).toUInt();
    if (uid < kFirstPersonUid || uid == m_host.OwnUid())
        return;
    // OnViewMemberProfile takes no uid and asks for the selected member, so the item is made
    // current first.
    m_tree->setCurrentItem(item);
    OnViewMemberProfile();
    const int entry = m_recipients->findData(uid);
    // A member without an entry leaves the recipient as it was, whereas a single click falls back
    // to everyone.
    if (entry > 0)
        m_recipients->setCurrentIndex(entry);
}
