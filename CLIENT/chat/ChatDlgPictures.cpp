/*
 * Puts emoticons and pictures into the input box and shows the pictures that come with a peer's
 * message. Pictures and custom emoticons are held to the input's picture limit. For a received
 * message the text appears at once with placeholders; each placeholder is then replaced from the
 * picture folder or registered with the picture queue under its id.
 */
#include "ChatDlg.h"

#include "ChatPictureFolders.h"
#include "ChatPictureHelpers.h"
#include "ChatPictureQueue.h"
#include "ChatRichEd.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "UserSettings.h"
#include "FacePicking.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

void CChatDlg::OnEmoticon()
{
    const FacePickAnswer chosen = PickFaceBeside(m_pfnPickFace, m_btnEmoticon, GetSafeHwnd(), g_dwLoginUid);
    if (chosen.kind == kPickFaceBuiltin)
        InsertEmoticon(chosen.index);
    else if (chosen.kind == kPickFaceCustom)
        InsertCustomEmoticon(chosen.file.c_str());
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::InsertEmoticon(int index)
{
    if (m_editInput && !m_editInput->InsertEmoticonByIndex(index))
        qWarning("emoticon %d not inserted", index);
}

void CChatDlg::InsertCustomEmoticon(const char* path)
{
    // Checked before the input box is touched, so a broadcast window gets the notice even when
    // there is no input.
    if (m_nBroadcast != 0) {
        m_history.AppendNoticeText(Utf8ToGbk("组消息不能包含自定义表情!\r\n").c_str());
        return;
    }
    if (!m_editInput)
        return;
    if (m_editInput->CountPictures() >= m_editInput->GetMaxPictures()) {
        Prompter().MessageBox(this, QStringLiteral("您最多只能同时发送三张图片"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_editInput->InsertPicture(path);
}

void CChatDlg::InsertPictureFile(const char* path)
{
    if (!m_editInput || !path)
        return;
    // A full input box drops the picture without a message here, unlike the two commands that
    // prompt; the focus goes to the input either way.
    if (m_editInput->CountPictures() < m_editInput->GetMaxPictures())
        m_editInput->InsertPicture(path);
    m_editInput->setFocus();
}

void CChatDlg::OnSendPictureFile()
{
    if (!m_editInput)
        return;
    if (m_editInput->CountPictures() >= m_editInput->GetMaxPictures()) {
        Prompter().MessageBox(this, QStringLiteral("您最多只能同时发送三张图片"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        m_editInput->setFocus();
        return;
    }
    const QString file = Prompter().GetOpenFileName(this, QStringLiteral("打开"), QString(),
                                                    QStringLiteral("图像文件 (*.bmp *.jpg *.jpeg *.gif *.png)"));
    std::string path;
    // The tests run in order: a cancelled dialog gives an empty name and stops before the
    // conversion, and the insert needs the path that the conversion fills in.
    if (!file.isEmpty() && QFileInfo(file).isFile() && GbkPathOfChoice(this, file, ChosenFile::kToOpen, &path))
        m_editInput->InsertPicture(path);
    m_editInput->setFocus();
}

void CChatDlg::ShowReceivedPictures(const char* markup, const ReceivedPictureList& pictures)
{
    // The count is capped because the loop below uses it to index the names.
    const int count = std::min(pictures.count, ReceivedPictureList::kMaxPictures);
    const std::string placeholder = ReceivingPicturePath();
    std::vector<std::string> paths(static_cast<std::size_t>(count), placeholder);
    std::vector<int> ids;
    // The loop reads ids by picture number, so one entry per picture is expected; an id of 0 is
    // skipped there.
    m_history.ShowTextWithPictures(markup, paths.data(), pictures.positions, count, &ids);
    CChatRichEd* history = HistoryEdit();
    if (!history)
        return;
    IChatPictureQueue* queue = ChatPictureQueue();
    for (int i = 0; i < count; ++i) {
        const int id = ids[static_cast<std::size_t>(i)];
        std::string path;
        if (id == 0 || !UserPicturePath(g_dwLoginUid, pictures.names[i], &path))
            continue;
        if (QFileInfo(GbkToQString(path)).isFile()) {
            // The sender keeps the picture waiting for us to ask until it hears we have it.
            if (queue)
                queue->ReportPictureExists(m_nAddr, GetPathFileName(path));
            // The record lives on this stack frame. SendMessage returns only after the handler has
            // run, so the pointer stays valid; a posted message would outlive it.
            ReplacePictureRecord record;
            record.id = id;
            GbkSafeCopy(record.path, sizeof record.path, path);
            SendMessage(history->GetSafeHwnd(), WM_REPLACE_PICTURE, 0, reinterpret_cast<LPARAM>(&record));
        } else if (!queue
                   || (!queue->SetRecvInfo(m_nAddr, GetPathFileName(path), history->GetSafeHwnd(), id)
                       && !queue->AddRecvPicture(m_nAddr, path, history->GetSafeHwnd(), id))) {
            // Reached with no queue, or when SetRecvInfo and then AddRecvPicture both return
            // false.
            qInfo() << "received picture stays a placeholder, no picture transfer fetches it:" << GbkToQString(path);
        }
    }
}
