#pragma once

#include "WizardPageDialog.h"

#include <QRect>

#include <vector>

namespace avwizard {

class AudioSetupPage;
class ThemedButton;
class VideoSetupPage;

// Dialog templates of the pages, in page order.
inline constexpr int IDD_WIZARD_INTRO = 16010;
inline constexpr int IDD_WIZARD_AUDIO = 16011;
inline constexpr int IDD_WIZARD_VIDEO = 16012;
inline constexpr int IDD_WIZARD_FINISH = 16017;

// The wizard's frame: four pages (intro, audio, video, finish) right of the side picture, and Back, Next
// and Cancel below them. Next on the last page stores the video choices and closes; Cancel stops the
// video preview and the audio test (which stores the audio choices) and closes.
class AvSetupWizard final : public WizardPageDialog {
public:
    explicit AvSetupWizard(QWidget* parent);
    ~AvSetupWizard() override;

    void OnNext();
    void OnBack();
    void OnCancelButton();
    void ShowPage(int number);
    // 0: Back hidden and disabled; 1 and 2: Back shown, Next reads "下一步"; 3: Next reads "完成".
    void UpdateButtons(int state);

    int CurrentPage() const { return m_current; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    QWidget* Page(int number) const;
    AudioSetupPage* AudioPage() const;
    VideoSetupPage* VideoPage() const;
    ThemedButton* BackButton() const { return m_back; }
    ThemedButton* NextButton() const { return m_next; }
    ThemedButton* CancelButton() const { return m_cancel; }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void AddPage(int templateId);

    struct PageEntry {
        int number;
        WizardPageDialog* page;
    };

    ThemedButton* m_back;
    ThemedButton* m_next;
    ThemedButton* m_cancel;
    QRect m_pageRect;
    std::vector<PageEntry> m_pages;
    int m_current = 1;
};

} // namespace avwizard

// Runs the wizard modally over parent; a second call while one runs only says so. The result carries no
// meaning for the caller.
int RunAvSetupWizard(QWidget* parent);
