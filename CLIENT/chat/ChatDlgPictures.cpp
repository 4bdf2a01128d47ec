#include "ChatDlg.h"

#include "ChatRichEd.h"
#include "EmoticonCodes.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "UserSettings.h"
#include "VorparaBinding.h"

#include <QDebug>

PFN_PickFace CChatDlg::FacePicker()
{
    if (m_pfnPickFace)
        return m_pfnPickFace;
    if (const CVorparaLibrary* library = ParaLibrary())
        m_pfnPickFace = library->pfnPickFace;
    return m_pfnPickFace;
}

void CChatDlg::OnEmoticon()
{
    const PFN_PickFace pick = FacePicker();
    if (!pick) {
        qWarning("no emoticon picker: the personal settings library is not available");
        if (m_btnEmoticon)
            m_btnEmoticon->setEnabled(false);
        return;
    }
    const QPoint corner = m_btnEmoticon ? m_btnEmoticon->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    const QSize size = m_btnEmoticon ? m_btnEmoticon->size() : QSize();
    const ParaRect button{corner.x(), corner.y(), corner.x() + size.width(), corner.y() + size.height()};
    std::int32_t index = -1;
    char file[kPickFacePathSize] = {};
    const int chosen = pick(GetSafeHwnd(), &index, file, g_dwLoginUid, button);
    if (chosen == kPickFaceBuiltin)
        InsertEmoticon(index);
    else if (chosen == kPickFaceCustom)
        InsertCustomEmoticon(file);
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::InsertEmoticon(int index)
{
    const std::string code = EmoticonCode(index);
    if (code.empty()) {
        qWarning("emoticon %d has no code", index);
        return;
    }
    if (m_editInput)
        m_editInput->InsertTextAtCaret(code, m_cfInput);
}

void CChatDlg::InsertCustomEmoticon(const char* path)
{
    if (m_nBroadcast != 0) {
        AppendNoticeText(Utf8ToGbk("组消息不能包含自定义表情!\r\n").c_str());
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
