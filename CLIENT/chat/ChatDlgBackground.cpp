#include "ChatDlg.h"

#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "DialogBackGround.h"
#include "PrivateProfile.h"

#include <QCursor>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr COLORREF kChooserBackground = 0xFFFFFF;

// The remembered cell, when it is one that brings a background back: 1 to 8. The choice 0 is shown when
// made but not restored, and anything else in the file (a stray number, text) is no cell at all.
int RestoredCell(const char* text)
{
    if (!text || *text == '\0')
        return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value >= CDialogBackGround::kCells)
        return -1;
    return static_cast<int>(value);
}

} // namespace

void CChatDlg::ApplyHistoryBackground(const std::string& path)
{
    if (!m_viewHistory)
        return;
    m_viewHistory->SetBackgroundPicture(path);
    // The history's own white would hide the picture: it lets the picture through while one is shown.
    CChatRichEd* history = HistoryEdit();
    if (!history)
        return;
    const bool shown = m_viewHistory->HasBackground();
    history->viewport()->setAutoFillBackground(!shown);
    QPalette palette = history->palette();
    palette.setColor(QPalette::Base, shown ? QColor(Qt::transparent) : QColor(Qt::white));
    history->setPalette(palette);
    history->viewport()->update();
}

void CChatDlg::LoadChatBackground()
{
    char text[261] = {};
    GetPrivateProfileString(CDialogBackGround::kChoiceSection, CDialogBackGround::kChoiceKey, "", text, sizeof text,
                            CDialogBackGround::ChoiceFile().c_str());
    const int cell = RestoredCell(text);
    if (cell < 0)
        return;
    ApplyHistoryBackground(CDialogBackGround::PicturePath(cell));
}

void CChatDlg::OnChooseBackground()
{
    const QPoint at = QCursor::pos();
    CDialogBackGround chooser(at.x(), at.y(), kChooserBackground, this);
    if (chooser.exec() == QDialog::Accepted) {
        const int cell = chooser.GetSelection();
        CDialogBackGround::KeepSelection(cell);
        // A click beside the pictures names no file, which clears the background.
        ApplyHistoryBackground(CDialogBackGround::PicturePath(cell));
    }
    FocusInput();
}
