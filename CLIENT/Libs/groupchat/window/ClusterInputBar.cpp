/*
 * Runs the toolbar of the input box: each button's id leads to one handler, which works on the
 * window's input box or sends through the window. The font is loaded from the user's store, kept
 * in m_format and passed on by ApplyFont, which a new choice goes through as well. Quick replies
 * are the built-in texts followed by the stored ones, and a menu command's distance from
 * kFirstReplyCommand is the index into that list. Custom faces and chosen files both pass through
 * InsertPictureChecked, so the same limits hold for them.
 */
#include "ClusterInputBar.h"

#include "ChatPictureHelpers.h"
#include "ChatRichEd.h"
#include "ClusterButtonPictures.h"
#include "ClusterChatDlg.h"
#include "ClusterEvents.h"
#include "FacePicking.h"
#include "GbkText.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "IClusterService.h"
#include "MenuXP.h"
#include "Prompter.h"
#include "ScreenCaptureTool.h"
#include "buttons/BitmapRgnButton.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterInputBar, "vorlan.groups.chat.input")

namespace {

// The stored replies are capped at 10, so with the 5 built-in ones the list has at most 15 entries
// and stays within kMaxReplies, 16.
constexpr int kMenuCutBytes = 20;
constexpr int kMostCustomReplies = 10;

// Tells whether a byte opens a two-byte GBK character, so that a cut never falls inside one.
bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

// A stored text cut GBK-safely to fit a slot of size bytes (terminator included).
std::string CutToSlot(const char* text, std::size_t size)
{
    std::vector<char> slot(size);
    GbkSafeCopy(slot.data(), slot.size(), text);
    return slot.data();
}

} // namespace

CClusterInputBar::CClusterInputBar(ClusterChatDlg& window)
    : QWidget(&window)
    , m_window(window)
    , m_builtIn{Utf8ToGbk("哦"), Utf8ToGbk("好的"), Utf8ToGbk("呵呵"), Utf8ToGbk("知道了"), Utf8ToGbk("是吗？")}
{
    setObjectName(QStringLiteral("inputBar"));
    AddClusterBarButtons(*this, QStringLiteral("input"),
                         {{kFont, "选择字体", "input_font"},
                          {kEmoticon, "选择表情", "input_emoticon"},
                          {kQuickReply, "快速回复", "input_quick"},
                          {kCapture, "截屏", "input_screenshot"},
                          {kPicture, "插入图片", "input_picture"}},
                         [this](int id) {
                             switch (id) {
                             case kFont:
                                 OnFont();
                                 return;
                             case kEmoticon:
                                 OnEmoticon();
                                 return;
                             case kQuickReply:
                                 OnQuickReply();
                                 return;
                             case kCapture:
                                 OnScreenCapture();
                                 return;
                             default:
                                 OnInsertPicture();
                                 return;
                             }
                         });
    LoadChatFont();
}

// Finds a button by its object name, the "input" prefix followed by the id: kFont gives
// "input5020". The result is null for an id that has no button.
QWidget* CClusterInputBar::ButtonOf(int id) const
{
    return findChild<QWidget*>(QStringLiteral("input%1").arg(id));
}

// Turns a stored font into both forms in use, the Qt format for the input box and the
// ChatFontStyle handed over with it. Both are filled from the same record, so a new attribute has
// to be added on each side.
void CClusterInputBar::ApplyFont(const GroupStore::ChatFont& font)
{
    QFont qfont = m_format.font();
    qfont.setFamily(GbkToQString(CutToSlot(font.name, kFaceSize)));
    // Stored sizes are twentieths of a point: 200 gives 10 points.
    qfont.setPointSizeF(font.size / 20.0);
    qfont.setBold(font.bold != 0);
    qfont.setItalic(font.italic != 0);
    qfont.setUnderline(font.underline != 0);
    qfont.setStrikeOut(false);
    m_format.setFont(qfont);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red. The parts are taken out one by
    // one because QColor's own packed form has the opposite order.
    const auto colour = static_cast<COLORREF>(font.colour);
    m_format.setForeground(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    ChatFontStyle style{};
    GbkSafeCopy(style.face, kFaceSize, font.name);
    style.size = static_cast<std::int32_t>(font.size);
    style.colour = colour;
    style.bold = font.bold != 0;
    style.italic = font.italic != 0;
    style.underline = font.underline != 0;
    m_window.SetInputFormat(m_format, &style);
}

void CClusterInputBar::LoadChatFont()
{
    m_format = CChatRichEd::StandardFormat();
    GroupStore::ChatFont font;
    const IClusterService* manager = m_window.Manager();
    // Without a manager or a stored font, the face and the size of 10 points are set here and the
    // other fields stay as ChatFont starts them.
    if (!manager || !GroupStore::LoadChatFont(manager->OwnUid(), font)) {
        GbkSafeCopy(font.name, sizeof font.name, Utf8ToGbk("宋体").c_str());
        font.size = 200;
    }
    ApplyFont(font);
}

void CClusterInputBar::OnFont()
{
    PromptFont chosen{m_format.font(), m_format.foreground().color()};
    if (Prompter().ChooseFont(this, chosen)) {
        GroupStore::ChatFont font;
        GbkSafeCopy(font.name, kFaceSize, QStringToGbk(chosen.font.family()).c_str());
        // The inverse of the division in ApplyFont: 10.5 points is stored as 210. Rounding keeps a
        // size from losing a unit to floating-point error.
        font.size = std::lround(chosen.font.pointSizeF() * 20);
        font.colour = static_cast<long>(RGB(chosen.color.red(), chosen.color.green(), chosen.color.blue()));
        font.bold = chosen.font.weight() == QFont::Bold ? 1 : 0;
        font.italic = chosen.font.italic() ? 1 : 0;
        font.underline = chosen.font.underline() ? 1 : 0;
        // Saving needs the user's uid and is skipped without a manager; the choice still applies
        // to this window.
        if (const IClusterService* manager = m_window.Manager())
            GroupStore::SaveChatFont(manager->OwnUid(), font);
        ApplyFont(font);
    }
    // The focus returns to the input box after a cancelled choice too, so the user can go on
    // typing.
    if (m_window.InputBox())
        m_window.InputBox()->setFocus();
}

// A built-in face goes into the box by its index, while a custom one is a picture file and has to
// pass the picture limits. Any other answer inserts nothing and just gives the focus back.
void CClusterInputBar::OnEmoticon()
{
    const IClusterService* manager = m_window.Manager();
    const FacePickAnswer chosen =
        PickFaceBeside(m_pickFace, ButtonOf(kEmoticon), m_window.hwnd(), manager ? manager->OwnUid() : 0);
    CChatRichEd* input = m_window.InputBox();
    if (chosen.kind == kPickFaceBuiltin && input && !input->InsertEmoticonByIndex(chosen.index))
        qCInfo(lcClusterInputBar) << "emoticon" << chosen.index << "not inserted";
    else if (chosen.kind == kPickFaceCustom)
        InsertPictureChecked(chosen.file);
    if (input)
        input->setFocus();
}

// The old list is cleared first, so if the settings cannot be opened the menu offers the built-in
// replies alone.
void CClusterInputBar::LoadCustomReplies()
{
    m_custom.clear();
    const IClusterService* manager = m_window.Manager();
    if (!manager || !GroupStore::OpenUserSettings(manager->OwnUid()))
        return;
    const int count = std::min(GroupStore::GetQuickReplyCount(manager->OwnUid()), kMostCustomReplies);
    for (int n = 0; n < count; ++n) {
        char reply[1024] = {};
        // Leaves the loop rather than the method, so that the settings opened above are still
        // closed.
        if (!GroupStore::GetQuickReply(manager->OwnUid(), n, reply))
            break;
        m_custom.push_back(CutToSlot(reply, kReplySize));
    }
    GroupStore::CloseUserSettings(manager->OwnUid());
}

// This order is what the menu's command ids stand on: the built-in replies take indexes 0 to 4 and
// the stored ones start at 5.
std::vector<std::string> CClusterInputBar::Replies() const
{
    std::vector<std::string> all = m_builtIn;
    all.insert(all.end(), m_custom.begin(), m_custom.end());
    return all;
}

// The text is measured in bytes. A two-byte character that starts at byte 19 is kept whole, so up
// to 21 bytes can come before the dots.
std::string CClusterInputBar::MenuText(const std::string& reply)
{
    if (reply.size() < static_cast<std::size_t>(kMenuCutBytes))
        return reply;
    std::size_t copied = 0;
    while (copied < static_cast<std::size_t>(kMenuCutBytes) && copied < reply.size())
        copied += IsLeadByte(static_cast<unsigned char>(reply[copied])) && copied + 1 < reply.size() ? 2 : 1;
    return reply.substr(0, copied) + "...";
}

void CClusterInputBar::OnQuickReply()
{
    // Stored replies are read again each time the menu opens, so changes made since then appear.
    LoadCustomReplies();
    // popup returns at once, so the menu must outlive this method; it lives on the heap and
    // deletes itself on closing.
    auto* menu = new CMenuXP(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->m_clrBackground = 0xFF9966;
    const std::vector<std::string> replies = Replies();
    for (std::size_t i = 0; i < replies.size(); ++i) {
        // Built-in replies are shown whole, stored ones shortened. The command id carries the
        // index, so the shortened text is never what gets sent.
        const std::string shown = i < m_builtIn.size() ? replies[i] : MenuText(replies[i]);
        menu->AppendItem(static_cast<UINT>(kFirstReplyCommand + i), GbkToQString(shown));
    }
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { OnQuickReplyCommand(static_cast<int>(COwnerDrawMenu::CommandOf(action))); });
    QWidget* button = ButtonOf(kQuickReply);
    menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
}

void CClusterInputBar::OnQuickReplyCommand(int id)
{
    // Command 1348 gives index 5, the first stored reply. The list comes from m_custom without
    // another load, so it matches the menu the user saw. The test for a negative index must stay
    // ahead of the cast to size_t.
    const int index = id - kFirstReplyCommand;
    if (index < 0 || index >= kMaxReplies)
        return;
    const std::vector<std::string> replies = Replies();
    if (static_cast<std::size_t>(index) < replies.size())
        m_window.SendPlainMessage(replies[static_cast<std::size_t>(index)]);
}

void CClusterInputBar::OnScreenCapture()
{
    const IClusterService* manager = m_window.Manager();
    IScreenCaptureTool* capture = manager ? manager->ScreenCapture() : nullptr;
    // The tool belongs to the manager and may not exist yet; the click is then logged and has no
    // other effect.
    if (!capture) {
        qCInfo(lcClusterInputBar) << "screen capture asked for before the program's capture tool exists";
        return;
    }
    // The tool sends the picture's path to this window once (WM_INSERT_PICTURE).
    capture->SetTargetWindow(m_window.hwnd());
    capture->ShowCaptureDialog();
}

// A full box is reported before the path is looked at, which lets OnInsertPicture call this for
// the notice alone. A file that does not exist is passed over silently.
void CClusterInputBar::InsertPictureChecked(const std::string& path)
{
    CChatRichEd* input = m_window.InputBox();
    if (!input)
        return;
    if (input->CountPictures() >= input->GetMaxPictures()) {
        m_window.InsertTipIcon();
        m_window.AppendText(Utf8ToGbk("系统提示：") + Utf8ToGbk(" 您最多只能同时发送一张图片。\r\n"), false);
        return;
    }
    const QFileInfo info(GbkToQString(path));
    if (!info.exists())
        return;
    std::string extension;
    GetPictureExtension(path, &extension);
    // The extension is lowered so that "BMP" and "bmp" count as the same. The unsigned char
    // parameter matters because tolower is undefined for negative values, which GBK bytes can be
    // as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A bmp file is let through at any size; the limit holds for the other types, and a file of
    // exactly kBigPicture bytes is already refused.
    if (extension != "bmp" && info.size() >= ClusterChatDlg::kBigPicture) {
        m_window.InsertTipIcon();
        m_window.AppendText(Utf8ToGbk("系统提示：") + Utf8ToGbk(" 图片文件超过 300KB，请采用发送文件的方式传送。\r\n"), false);
        return;
    }
    input->InsertPicture(path);
}

void CClusterInputBar::OnInsertPicture()
{
    CChatRichEd* input = m_window.InputBox();
    // A full box gets its notice right away, so the user does not pick a file in vain.
    if (input && input->CountPictures() >= input->GetMaxPictures()) {
        InsertPictureChecked({});
        return;
    }
    const QString chosen = Prompter().GetOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("图像文件 (*.bmp *.jpg *.jpeg *.gif *.png)"));
    if (!chosen.isEmpty())
        InsertPictureChecked(QStringToGbk(chosen));
    if (input)
        input->setFocus();
}

void CClusterInputBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Buttons stand edge to edge from x = 1, at 1, 47, 94, 170 and 217. Their widths are fixed and
    // just the height follows the bar, never falling below zero.
    int x = 1;
    const int widths[][2] = {{kFont, 46}, {kEmoticon, 47}, {kQuickReply, 76}, {kCapture, 47}, {kPicture, 47}};
    for (const auto& [id, width] : widths) {
        ButtonOf(id)->setGeometry(x, 1, width, std::max(height() - 1, 0));
        x += width;
    }
}
