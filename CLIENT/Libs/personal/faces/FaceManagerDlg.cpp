/*
 * Builds the manager window around one emoticon page and controls how it opens, saves and closes.
 * OpenFaceManagerWindow() holds the open instance; OpenFaceManager sets it, and both destruction
 * paths clear it. OK is disabled until the page reports an edit through EnableOK.
 */
#include "FaceManagerDlg.h"

#include "CustomFaceStore.h"
#include "FaceListPage.h"
#include "GbkText.h"
#include "ParaListBox.h"
#include "ParaState.h"
#include "ParaTextTable.h"
#include "Prompter.h"

#include <QPushButton>

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 380;

} // namespace

CFaceManagerDlg::CFaceManagerDlg(std::uint32_t uid)
    : CParaModelessDlg(Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_uid(uid),
      m_cancelButton(new QPushButton(QStringLiteral("取消"), this)),
      m_okButton(new QPushButton(QStringLiteral("确定"), this)),
      m_pageList(new CParaListBox(this)),
      m_page(nullptr)
{
    setObjectName(QStringLiteral("faceManager"));
    setWindowTitle(QStringLiteral("自定义表情管理"));
    resize(kWidth, kHeight);
    m_pageList->InsertItem(0, Utf8ToGbk("自定义表情"));
    m_pageList->setCurrentRow(0);
    // The page only stores the reference to this window while it is being built. The OK button it
    // later enables already exists.
    m_page = new CFaceListPage(uid, *this, this);
    m_page->show();
    m_okButton->setEnabled(false);
    Layout();
    m_laidOut = true;
    connect(m_okButton, &QPushButton::clicked, this, &CFaceManagerDlg::OnOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &CFaceManagerDlg::DestroyWindow);
}

CFaceManagerDlg::~CFaceManagerDlg()
{
    // Clears the entry only if it still names this window, so a newer manager registered meanwhile
    // is kept.
    if (OpenFaceManagerWindow() == this)
        OpenFaceManagerWindow() = nullptr;
}

void CFaceManagerDlg::Layout()
{
    const int w = width();
    const int h = height();
    m_pageList->setGeometry(6, 6, 120, h - 41);
    m_page->setGeometry(131, 6, w - 136, h - 41);
    m_cancelButton->setGeometry(w - 84, h - 30, 76, 24);
    m_okButton->setGeometry(w - 166, h - 30, 76, 24);
}

void CFaceManagerDlg::resizeEvent(QResizeEvent* event)
{
    CParaModelessDlg::resizeEvent(event);
    if (m_laidOut)
        Layout();
}

void CFaceManagerDlg::EnableOK()
{
    m_okButton->setEnabled(true);
}

void CFaceManagerDlg::OnOK()
{
    // A failed save leaves the window open with the edited rows, so the user can try again.
    if (!m_page->Save()) {
        Prompter().MessageBox(this, QStringLiteral("保存自定义表情失败!"), ParaTexts().caption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Closing comes before freeing because the page's rows point into the custom list.
    DestroyWindow();
    // The next picker reads the file just written.
    FreeCustomFaceList();
}

void CFaceManagerDlg::OnDestroyWindow()
{
    if (OpenFaceManagerWindow() == this)
        OpenFaceManagerWindow() = nullptr;
}

// An open window is only brought forward and keeps the uid it was created with.
void OpenFaceManager(std::uint32_t uid)
{
    if (CFaceManagerDlg* open = OpenFaceManagerWindow()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* manager = new CFaceManagerDlg(uid);
    OpenFaceManagerWindow() = manager;
    manager->show();
    manager->raise();
}
