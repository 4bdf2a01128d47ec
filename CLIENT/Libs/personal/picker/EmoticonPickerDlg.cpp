/*
 * Runs the emoticon picker as a modal dialog and hands back a pointer to the chosen record.
 * DoModal builds the pages, spreads the custom emoticons over the tabs, runs the event loop and
 * tears the pages down again. The records live in the process-wide lists, so a choice outlives the
 * pages that showed it. While the cursor is outside the window the dialog grabs the mouse, which
 * is how it notices a click elsewhere; a timer and the pages' calls switch the grab on and off.
 */
#include "EmoticonPickerDlg.h"

#include "CustomFaceStore.h"
#include "DrawHelpers.h"
#include "FaceManagerDlg.h"
#include "FacePage.h"
#include "GbkText.h"
#include "ParaDrawing.h"
#include "ParaLinkLabel.h"
#include "ParaState.h"
#include "ParaTabCtrl.h"
#include "Prompter.h"
#include "ToolkitFont.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kTabTop = 3;
constexpr int kTabHeight = 20;
constexpr int kPageTop = 23;
constexpr int kLabelHeight = 18;

// One name for the built-in tab and one for each of the kMaxCustomPages tabs; raising that limit
// needs more names here.
const char* const kTabNames[] = {"第一页", "第二页", "第三页", "第四页", "第五页"};

// Rounds up: 150 emoticons in rows of 15 give 10, 151 give 11. Nothing to divide gives 0.
int CeilDiv(int a, int b)
{
    return a <= 0 ? 0 : (a + b - 1) / b;
}

} // namespace

CEmoticonPickerDlg::CEmoticonPickerDlg(std::uint32_t uid, const ParaRect& button, bool visible)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_registration(*this, *this),
      m_uid(uid),
      m_button(button),
      m_visible(visible)
{
    setObjectName(QStringLiteral("emoticonPicker"));
    setWindowTitle(QStringLiteral("选择表情"));
    setFont(ToolkitFont(12));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_nextLabel = new CParaLinkLabel(QStringLiteral("下页"), this);
    m_nextLabel->setGeometry(44, 0, 32, kLabelHeight);
    m_prevLabel = new CParaLinkLabel(QStringLiteral("上页"), this);
    m_prevLabel->setGeometry(8, 0, 32, kLabelHeight);
    m_managerLabel = new CParaLinkLabel(QStringLiteral("添加自定义表情"), this);
    m_managerLabel->setGeometry(316, 0, 104, kLabelHeight);
    m_tabs = new CParaTabCtrl(this);
    connect(m_nextLabel, &CParaLinkLabel::clicked, this, &CEmoticonPickerDlg::OnNextPage);
    connect(m_prevLabel, &CParaLinkLabel::clicked, this, &CEmoticonPickerDlg::OnPrevPage);
    connect(m_managerLabel, &CParaLinkLabel::clicked, this, &CEmoticonPickerDlg::OnAddCustomFace);
}

CEmoticonPickerDlg::~CEmoticonPickerDlg()
{
    ::KillTimer(GetSafeHwnd(), kCaptureTimer);
    ::KillTimer(GetSafeHwnd(), kHiddenTimer);
}

// Pages are numbered from 1 and page 1 is the built-in one, so page 2 is element 0 and page 5
// element 3.
CCustomFacePage* CEmoticonPickerDlg::CustomPage(int page) const
{
    if (page < 2 || page > kMaxCustomPages + 1)
        return nullptr;
    return m_customPages[static_cast<std::size_t>(page - 2)];
}

int CEmoticonPickerDlg::DoModal()
{
    OnInitDialog();
    // exec() still runs its event loop with this attribute set, but no window appears; the hidden
    // timer then ends the loop.
    if (!m_visible)
        setAttribute(Qt::WA_DontShowOnScreen);
    const int result = exec();
    OnClose();
    return result == IDOK && m_choice ? IDOK : IDCANCEL;
}

void CEmoticonPickerDlg::OnInitDialog()
{
    Place();
    m_tabs->AddTab(Utf8ToGbk(kTabNames[0]));
    // Must come before DistributeCustomFaces: the page's constructor fills the built-in list,
    // whose size decides how many cells are left for custom emoticons.
    m_builtinPage = new CBuiltinFacePage(*this, this);
    m_builtinPage->show();
    m_currentTab = LoadCustomFaces(m_uid);
    m_storedTab = m_currentTab;
    DistributeCustomFaces();
    Layout();
    m_laidOut = true;
    // Connected only after the tabs exist, so that adding them does not run OnSelChange.
    connect(m_tabs, &QTabBar::currentChanged, this, &CEmoticonPickerDlg::OnSelChange);
    ::SetTimer(GetSafeHwnd(), kCaptureTimer, kCapturePeriodMs);
    if (m_currentTab > 0) {
        // The stored tab may no longer exist if there are fewer emoticons now. m_storedTab keeps
        // the file's value, so the fallback to 0 counts as a change and is saved on closing.
        if (m_currentTab >= m_tabs->count())
            m_currentTab = 0;
        SelectTab(m_currentTab);
    } else {
        m_currentTab = 0;
    }
    if (!m_visible)
        ::SetTimer(GetSafeHwnd(), kHiddenTimer, kHiddenDelayMs);
}

// Opens below the button with left edges aligned, and flips an axis when the window would leave
// the screen. On a screen 1920 wide a button from 1600 to 1630 gives 1600 + 426 = 2026, so x
// becomes 1630 - 426 = 1204 and the right edges align.
void CEmoticonPickerDlg::Place()
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(m_button.left, m_button.top));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    int x = m_button.left;
    int y = m_button.bottom;
    if (x + kWidth > area.x() + area.width())
        x = m_button.right - kWidth;
    if (y + kHeight > area.y() + area.height())
        y = m_button.top - kHeight;
    setFixedSize(kWidth, kHeight);
    move(x, y);
}

void CEmoticonPickerDlg::DistributeCustomFaces()
{
    EmoticonList& custom = CustomFaceList();
    // The records outlive the picker and still carry the pages of its last run; 0 means on no
    // page.
    for (const auto& record : custom)
        record->page = 0;
    const int builtinRows = CeilDiv(static_cast<int>(BuiltinFaceList().size()), kFaceColumns);
    // The 150 built-in emoticons take 10 rows, more than the 7 of a page, so the difference is
    // negative and max turns it into 0: the custom ones then start on tab 2.
    const int freeCells = std::max(0, (kFaceRows - builtinRows) * kFaceColumns);
    const int total = static_cast<int>(custom.size());
    const int onFirstPage = std::min(total, freeCells);
    for (int i = 0; i < onFirstPage; ++i) {
        EmoticonRecord* record = custom[static_cast<std::size_t>(i)].get();
        record->cell = FaceCellRect(i + 1, builtinRows);
        record->page = 1;
        MakeFacePreview(record);
    }
    // With none on the first page, 120 custom emoticons need 2 pages, tab 2 with 105 and tab 3
    // with 15. Four pages hold 420; records beyond that keep page 0 and show nowhere.
    const int pages = std::min(CeilDiv(total - onFirstPage, kFacesPerPage), kMaxCustomPages);
    int next = onFirstPage;
    for (int tab = 2; tab <= pages + 1; ++tab) {
        auto* page = new CCustomFacePage(*this, tab, this);
        page->hide();
        m_customPages[static_cast<std::size_t>(tab - 2)] = page;
        m_tabs->AddTab(Utf8ToGbk(kTabNames[tab - 1]));
        for (int k = 0; k < kFacesPerPage && next < total; ++k, ++next)
            custom[static_cast<std::size_t>(next)]->page = tab;
    }
}

void CEmoticonPickerDlg::Layout()
{
    const int w = width();
    const int h = height();
    m_tabs->setGeometry(3, kTabTop, w - 6, kTabHeight);
    // At the fixed window size this is 420 x 198: 15 columns of 28, and 7 rows of 28 plus 2
    // pixels.
    const QRect pageRect(3, kPageTop, w - 6, h - 53);
    if (m_builtinPage)
        m_builtinPage->setGeometry(pageRect);
    for (CCustomFacePage* page : m_customPages) {
        if (page)
            page->setGeometry(pageRect);
    }
    for (CParaLinkLabel* label : {m_prevLabel, m_nextLabel, m_managerLabel})
        label->move(label->x(), h - 22);
}

void CEmoticonPickerDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_laidOut)
        Layout();
}

void CEmoticonPickerDlg::SelectTab(int tab)
{
    {
        // currentChanged is not emitted when the tab is already current, so the signal is blocked
        // and OnSelChange called by hand: it runs exactly once either way.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(tab);
    }
    OnSelChange(tab);
}

void CEmoticonPickerDlg::OnSelChange(int tab)
{
    // QTabBar reports -1 when it has no current tab.
    if (tab < 0)
        return;
    m_currentTab = tab;
    if (m_builtinPage)
        m_builtinPage->setVisible(tab == 0);
    for (CCustomFacePage* page : m_customPages) {
        if (!page)
            continue;
        // The tab bar counts from 0 and pages from 1, so index 1 shows the page whose Tab() is 2.
        const bool shown = page->Tab() == tab + 1;
        if (shown)
            page->Prepare();
        page->setVisible(shown);
    }
}

void CEmoticonPickerDlg::OnPrevPage()
{
    SelectTab(std::max(m_currentTab - 1, 0));
}

void CEmoticonPickerDlg::OnNextPage()
{
    SelectTab(std::min(m_currentTab + 1, m_tabs->count() - 1));
}

void CEmoticonPickerDlg::OnAddCustomFace()
{
    ::KillTimer(GetSafeHwnd(), kCaptureTimer);
    OpenFaceManager(m_uid);
    done(IDCANCEL);
}

void CEmoticonPickerDlg::Select(EmoticonRecord* record)
{
    // A click between emoticons arrives as null and leaves the picker open.
    if (!record)
        return;
    m_choice = record;
    done(IDOK);
}

// Runs after the event loop has ended, so no handler of a page is still active when the pages are
// deleted. The grab must be given back here, or the mouse would stay bound to a closed picker.
void CEmoticonPickerDlg::OnClose()
{
    ::KillTimer(GetSafeHwnd(), kCaptureTimer);
    ::KillTimer(GetSafeHwnd(), kHiddenTimer);
    if (m_currentTab != m_storedTab)
        SaveCurrentFacePage(m_uid, m_currentTab);
    delete m_builtinPage;
    m_builtinPage = nullptr;
    for (CCustomFacePage*& page : m_customPages) {
        delete page;
        page = nullptr;
    }
    if (m_captureState == kCaptured)
        releaseMouse();
    m_captureState = kReleased;
}

bool CEmoticonPickerDlg::CursorInside() const
{
    return frameGeometry().contains(QCursor::pos());
}

void CEmoticonPickerDlg::Capture()
{
    // showEvent and the timer both come here; the hidden picker must not take the mouse from the
    // caller's window.
    if (!m_visible || !isVisible())
        return;
    grabMouse();
    m_captureState = kCaptured;
}

// Without the release the pages and link labels would get no mouse events, since a grab sends them
// all to the dialog.
void CEmoticonPickerDlg::ReleaseCapture()
{
    if (m_captureState != kCaptured)
        return;
    releaseMouse();
    m_captureState = kReleased;
}

void CEmoticonPickerDlg::CaptureCheck()
{
    if (!CursorInside())
        Capture();
}

void CEmoticonPickerDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Capture();
}

void CEmoticonPickerDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case kCaptureTimer:
        if (CursorInside())
            ReleaseCapture();
        else
            Capture();
        break;
    // Killed first, which makes the periodic timer fire once.
    case kHiddenTimer:
        ::KillTimer(GetSafeHwnd(), kHiddenTimer);
        done(IDCANCEL);
        break;
    default:
        break;
    }
}

LRESULT CEmoticonPickerDlg::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CEmoticonPickerDlg::mousePressEvent(QMouseEvent* event)
{
    const bool button = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    // The position is relative to this window, so a press left of it has a negative x. Such
    // presses reach the dialog only through the grab.
    if (button && m_captureState == kCaptured && !rect().contains(event->position().toPoint())) {
        done(IDCANCEL);
        return;
    }
    QDialog::mousePressEvent(event);
}

void CEmoticonPickerDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        done(IDCANCEL);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted and dropped, so QDialog's handling of Enter for default buttons does not run.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CEmoticonPickerDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // WA_OpaquePaintEvent promises that every pixel is painted, so the whole area is filled first.
    p.fillRect(rect(), Qt::white);
    DrawBorderLines(p, rect(), kFrameColour, 1);
}
