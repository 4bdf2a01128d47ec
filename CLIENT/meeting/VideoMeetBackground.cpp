#include "VideoMeetDlg.h"

#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "DialogBackGround.h"

#include <QCursor>

namespace {

constexpr COLORREF kChooserBackground = 0xFFFFFF;
// The panel opens just right of the cursor with its bottom there, above the input tools.
constexpr int kRightOfCursor = 3;

} // namespace

void CVideoMeetDlg::OnChooseBackground()
{
    const QPoint cursor = QCursor::pos();
    CDialogBackGround chooser(cursor.x() + kRightOfCursor, cursor.y() - CDialogBackGround::kHeight,
                              kChooserBackground, this);
    if (chooser.exec() == QDialog::Accepted) {
        const int cell = chooser.GetSelection();
        CDialogBackGround::KeepSelection(cell);
        // A click beside the pictures names no file, which clears the background.
        m_view->SetBackgroundPicture(CDialogBackGround::PicturePath(cell));
    }
    m_input->setFocus();
}
