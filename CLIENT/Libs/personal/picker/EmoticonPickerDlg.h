#pragma once

#include "VorparaApi.h"
#include "WindowTable.h"

#include <QDialog>

#include <array>
#include <cstdint>

class CBuiltinFacePage;
class CCustomFacePage;
class CParaLinkLabel;
class CParaTabCtrl;
struct EmoticonRecord;

// The emoticon picker: a borderless window beside the caller's button with the built-in emoticons on the
// first tab and the user's custom ones on up to four more. A click on an emoticon chooses it; a click
// outside, Escape or the manager link cancels. Without a file buffer the caller only wants the lists made:
// the picker never shows and cancels itself after 100 ms.
class CEmoticonPickerDlg : public QDialog, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kWidth = 426;
    static constexpr int kHeight = 251;
    static constexpr UINT_PTR kCaptureTimer = 1;
    static constexpr UINT kCapturePeriodMs = 25;
    static constexpr UINT_PTR kHiddenTimer = 2;
    static constexpr UINT kHiddenDelayMs = 100;
    static constexpr int kMaxCustomPages = 4;
    static constexpr COLORREF kFrameColour = RGB(58, 141, 207);

    enum CaptureState { kNeverCaptured = 0, kCaptured = 1, kReleased = 2 };

    CEmoticonPickerDlg(std::uint32_t uid, const ParaRect& button, bool visible);
    ~CEmoticonPickerDlg() override;

    // Opens, runs modally and closes the picker: IDOK with a choice, else IDCANCEL.
    int DoModal();
    // Takes the record as the choice and ends the picker; a null record does nothing.
    void Select(EmoticonRecord* record);
    EmoticonRecord* Choice() const { return m_choice; }

    // The pages' calls: the mouse is over a page, or has left one.
    void ReleaseCapture();
    void CaptureCheck();

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // For the tests.
    int CurrentTab() const { return m_currentTab; }
    int CaptureStateValue() const { return m_captureState; }
    CParaTabCtrl* Tabs() const { return m_tabs; }
    CBuiltinFacePage* BuiltinPage() const { return m_builtinPage; }
    // The custom page numbered page (2 to 5), or null.
    CCustomFacePage* CustomPage(int page) const;
    CParaLinkLabel* PrevLabel() const { return m_prevLabel; }
    CParaLinkLabel* NextLabel() const { return m_nextLabel; }
    CParaLinkLabel* ManagerLabel() const { return m_managerLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void Place();
    void DistributeCustomFaces();
    void Layout();
    void SelectTab(int tab);
    void OnSelChange(int tab);
    void OnPrevPage();
    void OnNextPage();
    void OnAddCustomFace();
    void OnClose();
    void Capture();
    bool CursorInside() const;

    CWindowRegistration m_registration;
    std::uint32_t m_uid;
    ParaRect m_button;
    EmoticonRecord* m_choice = nullptr;
    bool m_visible;
    CParaLinkLabel* m_nextLabel;
    CParaLinkLabel* m_prevLabel;
    CParaLinkLabel* m_managerLabel;
    CParaTabCtrl* m_tabs;
    bool m_laidOut = false;
    CBuiltinFacePage* m_builtinPage = nullptr;
    std::array<CCustomFacePage*, kMaxCustomPages> m_customPages{};
    int m_captureState = kNeverCaptured;
    int m_currentTab = 0;
    int m_storedTab = 0;
};
