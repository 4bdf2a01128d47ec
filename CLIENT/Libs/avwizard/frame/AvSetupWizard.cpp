/*
 * Runs the four-page audio and video setup dialog and lets one instance show at a time. The
 * constructor builds the frame, its buttons and the pages, then shows page 1. The button handlers
 * first start or stop the audio test or video preview of the page being left or entered, then
 * change m_current and call ShowPage(), which sets page visibility and passes a state to
 * UpdateButtons(). Pages are found by number, so their order in the list matters.
 */
#include "AvSetupWizard.h"

#include "AudioSetupPage.h"
#include "MyButton.h"
#include "Prompter.h"
#include "VideoSetupPage.h"
#include "VideoZoomDialog.h"
#include "WizardBitmaps.h"

#include <QFrame>
#include <QLabel>

namespace avwizard {

namespace {

// The frame is 348 x 247 dialog units.
constexpr int kFrameWidth = 522;
// The factors are 1.5 across and 1.625 down: 348 gives 522, and 247 gives 401.375, cut to 401.
constexpr int kFrameHeight = 401;

} // namespace

AvSetupWizard::AvSetupWizard(QWidget* parent) : WizardPageDialog(parent, false)
{
    setWindowTitle(QString::fromUtf8("音视频调节向导对话框"));
    setFixedSize(kFrameWidth, kFrameHeight);
    auto* side = new QLabel(this);
    side->setPixmap(QPixmap::fromImage(LoadWizardBitmap(IDB_WIZARD_SIDE)));
    side->setGeometry(8, 8, 108, 307);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, kFrameHeight - 52, kFrameWidth - 16, 2);

    m_cancel = new ThemedButton(QString::fromUtf8("取消"), this);
    m_next = new ThemedButton(QString::fromUtf8("下一步"), this);
    m_back = new ThemedButton(QString::fromUtf8("上一步"), this);
    const int top = kFrameHeight - 38;
    m_back->setGeometry(kFrameWidth - 282, top, 84, 26);
    m_next->setGeometry(kFrameWidth - 190, top, 84, 26);
    m_cancel->setGeometry(kFrameWidth - 96, top, 84, 26);
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_back, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancelButton(); });

    const QRect client = rect();
    // QRect corners are inclusive, so this runs from x 122 to 511 and y 0 to 340, a page of 390 x
    // 341 that ends above the separator line at y 349.
    m_pageRect = QRect(QPoint(client.left() + 122, client.top()), QPoint(client.right() - 10, client.bottom() - 60));
    // The order is fixed by other code: AudioPage() expects number 2, VideoPage() number 3, and
    // the last page is treated as the finish page.
    for (int templateId : { IDD_WIZARD_INTRO, IDD_WIZARD_AUDIO, IDD_WIZARD_VIDEO, IDD_WIZARD_FINISH })
        AddPage(templateId);
    // Must follow the creation of the buttons and pages, since it touches both.
    ShowPage(1);
}

// Each entry is emptied before its page is deleted, so Page() returns null for a page on its way
// out and a message arriving meanwhile is not passed to it.
AvSetupWizard::~AvSetupWizard()
{
    // Pages go in list order, each while the frame still answers the messages it sends on its way.
    for (PageEntry& entry : m_pages)
        delete std::exchange(entry.page, nullptr);
}

void AvSetupWizard::AddPage(int templateId)
{
    WizardPageDialog* page = nullptr;
    switch (templateId) {
    case IDD_WIZARD_INTRO:
        page = new WizardIntroPage(this);
        break;
    case IDD_WIZARD_AUDIO:
        page = new AudioSetupPage(this);
        break;
    case IDD_WIZARD_VIDEO:
        page = new VideoSetupPage(this);
        break;
    default:
        page = new WizardFinishPage(this);
        break;
    }
    page->hide();
    page->setGeometry(m_pageRect);
    // Numbers start at 1 and are taken from the count before the entry is added.
    m_pages.push_back({ PageCount() + 1, page });
}

QWidget* AvSetupWizard::Page(int number) const
{
    for (const PageEntry& entry : m_pages) {
        if (entry.number == number)
            return entry.page;
    }
    return nullptr;
}

AudioSetupPage* AvSetupWizard::AudioPage() const
{
    // The cast gives null if the page is gone or of another type, so callers test the result
    // before use.
    return dynamic_cast<AudioSetupPage*>(Page(2));
}

VideoSetupPage* AvSetupWizard::VideoPage() const
{
    return dynamic_cast<VideoSetupPage*>(Page(3));
}

void AvSetupWizard::ShowPage(int number)
{
    for (const PageEntry& entry : m_pages) {
        if (entry.page)
            entry.page->setVisible(entry.number == number);
    }
    // For a middle page m_current is left alone, because OnNext() and OnBack() have already moved
    // it; only the first and last page set it here. With four pages, 1 gives state 0, 2 and 3 give
    // state 1, and 4 gives state 3.
    int state = 1;
    if (number < PageCount()) {
        if (number <= 1) {
            m_current = 1;
            state = 0;
        }
    } else {
        m_current = PageCount();
        state = 3;
    }
    UpdateButtons(state);
}

void AvSetupWizard::UpdateButtons(int state)
{
    for (ThemedButton* button : { m_back, m_next, m_cancel })
        button->setEnabled(true);
    if (state == 0) {
        m_back->setEnabled(false);
        m_back->hide();
    } else if (state == 1 || state == 2) {
        m_back->show();
        m_next->setText(QString::fromUtf8("下一步"));
    } else if (state == 3) {
        // The back button needs no change here: it was already shown on the page before.
        m_next->setText(QString::fromUtf8("完成"));
    }
}

void AvSetupWizard::OnNext()
{
    // Checked first, so m_current cannot run past the last page. This is also the one place in the
    // frame that saves the video settings.
    if (m_current == PageCount()) {
        if (VideoSetupPage* video = VideoPage())
            video->SaveVideoSettings();
        QDialog::accept();
        return;
    }
    // The test belongs to page 2, so it starts on leaving page 1 and stops on leaving page 2. Page
    // 3 only has its preview stopped here.
    if (m_current == 1) {
        if (AudioSetupPage* audio = AudioPage())
            audio->StartAudioTest();
    } else if (m_current == 2) {
        if (AudioSetupPage* audio = AudioPage())
            audio->StopAudioTest();
    } else if (m_current == 3) {
        if (VideoSetupPage* video = VideoPage())
            video->StopPreview();
    }
    ++m_current;
    ShowPage(m_current);
}

void AvSetupWizard::OnBack()
{
    if (m_current == 2) {
        // Going back from page 3 returns to the audio page, so its test starts again; from page 2
        // it must stop.
        if (AudioSetupPage* audio = AudioPage())
            audio->StopAudioTest();
    } else if (m_current == 3) {
        if (AudioSetupPage* audio = AudioPage())
            audio->StartAudioTest();
        if (VideoSetupPage* video = VideoPage())
            video->StopPreview();
    }
    --m_current;
    ShowPage(m_current);
}

void AvSetupWizard::OnCancelButton()
{
    // Stops both devices' work whatever page is showing. Ending with accept() gives exec() the
    // same result as finishing does, so the result does not tell the two apart.
    if (VideoSetupPage* video = VideoPage())
        video->StopPreview();
    if (AudioSetupPage* audio = AudioPage())
        audio->StopAudioTest();
    QDialog::accept();
}

LRESULT AvSetupWizard::OnWindowMessage(UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_VIDEO_ZOOM_CLOSED) {
        // The page can be null while the frame is being destroyed, and the message is then
        // dropped.
        if (VideoSetupPage* video = VideoPage())
            video->OnZoomClosed();
    }
    return 0;
}

} // namespace avwizard

namespace {

// Set exactly while the export shows a wizard.
int g_wizardRunning = 0;

} // namespace

int RunAvSetupWizard(QWidget* parent)
{
    // exec() below runs its own event loop, in which the caller's interface may ask for the wizard
    // again. Such a call shows a notice and returns the message box's result instead of a dialog
    // result.
    if (g_wizardRunning) {
        return Prompter().MessageBox(parent,
                                     QString::fromUtf8("您正在进行音视频调节，无法同时进行另外一个音视频调节。"),
                                     QString::fromUtf8("音视频调节向导"), MB_OK);
    }
    g_wizardRunning = 1;
    int result = 0;
    {
        // The inner block destroys the wizard, and with it the pages, before the result goes back
        // to the caller.
        avwizard::AvSetupWizard wizard(parent);
        result = wizard.exec();
        g_wizardRunning = 0;
    }
    return result;
}
