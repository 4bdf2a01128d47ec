/*
 * Sends what the user typed, with or without pictures, and reports messages that got no answer in
 * time. OnOK checks the length and the sending rate, stamps the time and builds the markup; a text
 * without pictures goes straight to the group service, one with pictures through SendWithPictures.
 * There the files are prepared and measured first, then the message is sent and shown, and the
 * uploads start last. The group's uploadsRunning links both ends of an upload: it is raised here
 * and lowered under the groups lock on the transfer's thread, and a new picture message has to
 * wait until it is 0.
 */
#include "ClusterChatDlg.h"

#include "ChatMarkup.h"
#include "ChatPictureHelpers.h"
#include "ChatRichEd.h"
#include "ClusterInputBar.h"
#include "GbkText.h"
#include "GroupCode.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "IClusterService.h"
#include "PictureTransferClient.h"
#include "Prompter.h"
#include "TimerSource.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcClusterSend, "vorlan.groups.chat.send")

namespace {

const char* const kTooLong = "对不起，您输入的内容太长。";
const char* const kTooFast = "\r\n对不起，您说话太快了，不如泡杯茶休息会儿吧？\r\n";
// Sends that pass unchecked before FloodGuardRefuses looks at the time they took.
constexpr int kFloodRun = 4;

void TellUser(QWidget* parent, const char* utf8Text)
{
    Prompter().MessageBox(parent, QString::fromUtf8(utf8Text), QStringLiteral("警告"), MB_OK | MB_ICONINFORMATION);
}

std::string LowerExtension(std::string_view path)
{
    std::string extension;
    GetPictureExtension(path, &extension);
    // The lambda takes unsigned char because tolower is undefined for negative values, which GBK
    // bytes can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Returns an empty string when no GUID name could be made; CollectInputPictures then leaves the
// picture out.
std::string NewPictureName(const std::string& extension)
{
    char guid[64] = {};
    if (!MakeGuidFileName(guid, sizeof guid))
        return {};
    return std::string(guid) + "." + extension;
}

// Accepts both kinds of slash. A path without one gives an empty string, not the path itself:
// "pics/a.png" gives "a.png", "a.png" gives "".
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

qint64 FileSizeOf(const std::string& gbkPath)
{
    const QFileInfo info(GbkToQString(gbkPath));
    // A missing file gives -1, which stays below the size limit in SendWithPictures.
    return info.exists() ? info.size() : -1;
}

// An upload has ended (on its transfer's thread): the group may send pictures again once all have. The
// manager joins its transfers before it goes, so the context outlives every call.
void OnPictureUploadDone(std::uint32_t majorid, std::uint32_t minorid, int, void* context)
{
    auto* manager = static_cast<IClusterService*>(context);
    if (!manager)
        return;
    std::lock_guard lock(manager->GroupsLock());
    // The group is looked up by its ids under the lock, since it may have gone while the upload
    // ran; then there is nothing to count down.
    ClusterRecord* group = manager->FindClusterUnlocked(majorid, minorid);
    if (group && group->uploadsRunning > 0)
        --group->uploadsRunning;
}

} // namespace

// The time comes from m_lastSendTime, so callers set that before they ask for the header.
std::string ClusterChatDlg::OwnHeader() const
{
    const std::string name = GetUserDisplayName(m_manager->OwnRecord());
    return name + "(" + std::to_string(m_manager->OwnUid()) + ") " + m_lastSendTime + "\r\n";
}

// Four sends pass freely and the fifth is judged by the time since the first. With sends at 0,
// 200, 400 and 600 ms, a fifth at 800 is refused, while one at 1600 passes because 1500 ms have
// gone by.
bool ClusterChatDlg::FloodGuardRefuses()
{
    const DWORD now = GetTickCount();
    if (m_floodCount == 0)
        m_floodStart = now;
    if (m_floodCount < kFloodRun) {
        ++m_floodCount;
        return false;
    }
    // The run ends whichever way the fifth send is decided, so the next send starts a new one with
    // its own start time.
    m_floodCount = 0;
    // The unsigned difference stays right when the tick counter wraps around to zero.
    if (now - m_floodStart >= kFloodWindowMs)
        return false;
    AppendSystemText(Utf8ToGbk(kTooFast));
    // OnOK turns sends away while this flag is set, and nothing in this method clears it after the
    // timer is started.
    m_floodLocked = true;
    SetTimer(hwnd(), 5, 1000);
    return true;
}

void ClusterChatDlg::OnOK()
{
    if (!m_input || !HasManagerAndGroup())
        return;
    m_input->setFocus();
    const std::string chatText = m_input->GetMessageText();
    if (chatText.empty()) {
        ShowTip(Utf8ToGbk("发送内容不能为空，请重新输入。\r\n"));
        return;
    }
    // The limit counts bytes of GBK text and is itself refused: 619 bytes pass, 620 do not.
    if (chatText.size() >= static_cast<std::size_t>(kInputLimit)) {
        TellUser(this, kTooLong);
        return;
    }
    const std::string markup = BuildChatMarkup(m_outgoingFont.slot(), chatText);
    // Checked again because the font markup adds to the length, so a text just under the limit can
    // exceed it now.
    if (markup.size() >= static_cast<std::size_t>(kInputLimit)) {
        TellUser(this, kTooLong);
        return;
    }
    // Tested before the flood guard, so attempts made during the lock do not count towards a new
    // run.
    if (m_floodLocked) {
        TellUser(this, kTooFast);
        return;
    }
    if (FloodGuardRefuses())
        return;
    m_lastSendTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    m_lastMarkup = markup;
    const std::string header = OwnHeader();
    PictureList pictures;
    // The input is cleared only after a successful send; a refusal leaves text and pictures in
    // place for another try.
    if (CollectInputPictures(pictures) > 0) {
        if (SendWithPictures(chatText, markup, header, pictures))
            m_input->ClearContent();
        return;
    }
    m_manager->SendGroupMessage(m_group->majorid, m_group->minorid, 1, m_lastSendTime.c_str(), markup.c_str(), 0, "",
                                0, nullptr, nullptr, chatText.c_str());
    HistoryView()->AppendText(header, m_ownHeaderFormat);
    AppendText(markup, true);
    AppendText("\r\n", true);
    m_input->ClearContent();
}

bool ClusterChatDlg::SendWithPictures(const std::string& chatText, const std::string& markup,
                                      const std::string& header, PictureList& pictures)
{
    const int count = static_cast<int>(pictures.names.size());
    if (m_group->uploadsRunning >= 1) {
        InsertTipIcon();
        AppendSystemText(Utf8ToGbk("系统提示： 上一次的图片发送任务还没有完成，请稍候重新发送。\r\n"));
        return false;
    }
    // Has to come before the size check: it replaces the paths, so a bitmap is measured as the
    // JPEG that will be uploaded.
    PreparePictureFiles(pictures);
    for (const std::string& path : pictures.paths) {
        // The limit itself is refused, and one oversized picture stops the whole message before
        // anything is shown or sent.
        if (FileSizeOf(path) >= kBigPicture) {
            ShowBigPictureTip();
            return false;
        }
    }
    HistoryView()->AppendText(header, m_ownHeaderFormat);
    char code[32] = {};
    FormatGroupCode(m_group->majorid, static_cast<int>(m_group->minorid), code, sizeof code);
    // These pointers refer to the strings in pictures.names, which must stay unchanged until the
    // send call returns.
    std::vector<const char*> names;
    for (const std::string& name : pictures.names)
        names.push_back(name.c_str());
    m_manager->SendGroupMessage(m_group->majorid, m_group->minorid, 1, m_lastSendTime.c_str(), markup.c_str(), count,
                                m_manager->PictureServerAddress(), m_manager->PictureServerPort(), names.data(),
                                pictures.positions.data(), chatText.c_str());
    ShowOwnMessage(markup, pictures);
    for (const std::string& path : pictures.paths) {
        {
            // Counted before the upload starts, since its end may be reported at once on another
            // thread. Counted afterwards, that report would find 0 and lower nothing, and the
            // group would stay blocked. The lock is released before PutPicture because the
            // callback takes it too.
            std::lock_guard lock(m_manager->GroupsLock());
            ++m_group->uploadsRunning;
        }
        m_manager->PictureClient()->PutPicture(m_group->majorid, m_group->majorid, m_group->minorid,
                                               GbkToUtf8(path).c_str(), code, OnPictureUploadDone, m_manager);
    }
    return true;
}

void ClusterChatDlg::ShowBigPictureTip()
{
    InsertTipIcon();
    AppendSystemText(Utf8ToGbk("系统提示： 图片文件超过 300KB，请采用发送文件的方式传送。\r\n"));
}

// Fills names, paths and positions in step and returns their number, 0 without a picture client or
// input box, or -1 when a path holds no file name. The files themselves are not touched;
// PreparePictureFiles does that.
int ClusterChatDlg::CollectInputPictures(PictureList& pictures)
{
    pictures = {};
    if (!m_manager || !m_manager->PictureClient() || !m_input)
        return 0;
    int objectIndex = 0;
    int position = 0;
    for (const ChatPictureRecord* record = m_input->FindFirstPicture(&objectIndex, &position);
         record && static_cast<int>(pictures.names.size()) < kMaxMessagePictures;
         record = m_input->FindNextPicture(&objectIndex, &position)) {
        const std::string fileName = FileNameOf(record->path);
        if (fileName.empty())
            return -1;
        const std::string extension = LowerExtension(fileName);
        std::string path = record->path;
        std::string name;
        std::string found;
        // A bitmap gets a fresh .jpg name while its path still points to the .bmp, which later
        // triggers the conversion. A picture already in the picture folders keeps its name, and
        // others get a new name with their own extension.
        if (extension == "bmp")
            name = NewPictureName("jpg");
        else if (FindPictureFile(*m_manager, fileName.c_str(), &found)) {
            path = found;
            name = fileName;
        } else {
            name = NewPictureName(extension);
        }
        if (name.empty()) {
            qCWarning(lcClusterSend) << "no name could be made for a picture; it is left out";
            continue;
        }
        pictures.names.push_back(name);
        pictures.paths.push_back(path);
        pictures.positions.push_back(position);
    }
    return static_cast<int>(pictures.names.size());
}

// Rewrites each path to the file that will be uploaded, so it must run before the paths are
// measured, shown or sent.
int ClusterChatDlg::PreparePictureFiles(PictureList& pictures)
{
    if (!m_manager || !m_manager->PictureClient())
        return 0;
    const std::string folder = Utf8ToGbk(m_manager->PictureClient()->ImageFolder());
    for (std::size_t i = 0; i < pictures.paths.size(); ++i) {
        std::string& path = pictures.paths[i];
        const std::string target = folder + pictures.names[i];
        if (LowerExtension(path) == "bmp") {
            if (!ConvertPictureToJpeg(path, target))
                qCWarning(lcClusterSend) << "a picture could not be converted for sending";
            path = target;
            continue;
        }
        std::string found;
        if (FindPictureFile(*m_manager, FileNameOf(path).c_str(), &found)) {
            path = found;
            continue;
        }
        // QFile::copy does not overwrite, so a leftover file of that name would make the copy
        // fail.
        QFile::remove(GbkToQString(target));
        if (!QFile::copy(GbkToQString(path), GbkToQString(target)))
            qCWarning(lcClusterSend) << "a picture could not be copied into the image folder";
        path = target;
    }
    return 1;
}

void ClusterChatDlg::ShowOwnMessage(const std::string& markup, const PictureList& pictures)
{
    CChatRichEd* history = HistoryView();
    if (!m_inputBar || !history)
        return;
    std::string plain;
    const QTextCharFormat format = MarkupFormat(markup.c_str(), &plain);
    std::vector<int> positions = pictures.positions;
    history->AppendMessage(plain, format, pictures.paths.data(), positions.data(), static_cast<int>(positions.size()));
    AppendText("\r\n", true);
}

// Sends a given text without the length checks and flood guard of OnOK, and leaves the content of
// the input box alone.
void ClusterChatDlg::SendPlainMessage(std::string_view text)
{
    if (!HasManagerAndGroup() || text.empty())
        return;
    const std::string markup = BuildChatMarkup(m_outgoingFont.slot(), text);
    m_lastSendTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    m_lastMarkup = markup;
    const std::string plain(text);
    m_manager->SendGroupMessage(m_group->majorid, m_group->minorid, 1, m_lastSendTime.c_str(), markup.c_str(), 0, "",
                                0, nullptr, nullptr, plain.c_str());
    HistoryView()->AppendText(OwnHeader(), m_ownHeaderFormat);
    AppendText(markup, true);
    AppendText("\r\n", true);
    if (m_input)
        m_input->setFocus();
}

void ClusterChatDlg::InsertCapturedPicture(std::string_view path)
{
    // At the input box's picture limit the captured picture is silently left out.
    if (!m_input || m_input->CountPictures() >= m_input->GetMaxPictures())
        return;
    m_input->InsertPicture(path);
    m_input->setFocus();
}

// Reports at most one late message per call; further ones wait for the next.
void ClusterChatDlg::CheckSendTimeouts()
{
    if (!HasManagerAndGroup())
        return;
    const DWORD now = GetTickCount();
    std::unique_ptr<ClusterMessageRecord> late;
    {
        std::lock_guard lock(m_manager->GroupsLock());
        // A message counts as late after more than 20000 ms; the unsigned difference also holds
        // across a wrap of the tick counter.
        ClusterMessageRecord* found = m_group->sentMessages.FindIf(
            [now](const ClusterMessageRecord& message) { return now - message.createdTick > kSendTimeoutMs; });
        if (!found)
            return;
        // Taking the message out of the list keeps it from being reported twice and lets it be
        // shown after the lock is released.
        late = m_group->sentMessages.Take(found);
    }
    std::vector<int> positions;
    for (int i = 0; i < late->pictureCount; ++i)
        positions.push_back(late->pictures[i].position);
    const std::string shown = MarkPicturePlaces(late->displayText, positions.data(), late->pictureCount);
    InsertTipIcon();
    AppendSystemText(Utf8ToGbk("系统提示：消息:\"") + shown + Utf8ToGbk("\"发送超时，服务器正忙或网络已经断开。\r\n"));
}
