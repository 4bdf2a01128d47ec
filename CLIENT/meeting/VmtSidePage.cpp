/*
 * Stacks two command pages in one narrow widget, shows one of them at a time, and scrolls the
 * member page when it is taller than the widget. Marks, modes and rights pass straight to the page
 * concerned. Switching pages, changing the member mode and resizing end in UpdateScrollRange,
 * which recomputes the scroll bar and then moves the member page through ScrollTo.
 */
#include "VmtSidePage.h"

#include "VmtMySubButPage.h"
#include "VmtUserPage.h"

#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kLinePixels = 16;
constexpr int kScrollBarWidth = 14;

} // namespace

CVmtSidePage::CVmtSidePage(QWidget* parent, VmtCommandSink sink) : QWidget(parent)
{
    PaintVmtBackground(*this);
    m_memberPage = new CVmtUserPage(this, sink);
    m_ownPage = new CVmtMySubButPage(this, sink);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setSingleStep(1);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int position) { ScrollTo(position); });
    m_memberPage->hide();
    m_scrollBar->hide();
}

// Leaves the member page with no buttons and no marks, so SetMemberMode has to follow before any
// command appears.
void CVmtSidePage::ShowMemberPage()
{
    m_memberPage->HideAllButtons();
    m_memberPage->ClearMarks();
    m_memberPage->show();
    m_ownPage->hide();
    m_showingOwn = false;
    UpdateScrollRange();
}

void CVmtSidePage::ShowOwnPage()
{
    m_ownPage->show();
    m_memberPage->hide();
    m_showingOwn = true;
    UpdateScrollRange();
}

void CVmtSidePage::SetMemberMode(bool localIsHost, bool memberIsHost)
{
    m_memberPage->SetMode(CVmtUserPage::ModeFor(localIsHost, memberIsHost));
    UpdateScrollRange();
}

void CVmtSidePage::SetMemberMark(int control, bool on)
{
    m_memberPage->SetMark(control, on);
}

void CVmtSidePage::SetOwnMark(int control, bool on)
{
    m_ownPage->SetMark(control, on);
}

void CVmtSidePage::SetOwnHostLook(bool localIsHost)
{
    m_ownPage->SetHostLook(localIsHost);
}

void CVmtSidePage::SetOwnSpeakRight(bool localIsHost, bool hasRight)
{
    m_ownPage->SetSpeakRight(localIsHost, hasRight);
}

int CVmtSidePage::ContentWidth() const
{
    return std::max(m_memberPage->ContentWidth() + kScrollBarWidth, m_ownPage->ContentWidth());
}

void CVmtSidePage::Relayout(const QRect& area)
{
    setGeometry(area);
    UpdateScrollRange();
}

void CVmtSidePage::resizeEvent(QResizeEvent*)
{
    UpdateScrollRange();
}

void CVmtSidePage::UpdateScrollRange()
{
    m_ownPage->setGeometry(0, 0, width(), m_ownPage->sizeHint().height());
    const int content = m_memberPage->ContentHeight();
    const int hidden = m_showingOwn ? 0 : std::max(0, content - height());
    // Rounds up so that a last partial line can still be reached: 17 hidden pixels give 2 lines,
    // 16 give 1, and 0 hides the bar.
    const int lines = (hidden + kLinePixels - 1) / kLinePixels;
    m_scrollBar->setRange(0, lines);
    m_scrollBar->setPageStep(std::max(1, height() / kLinePixels));
    m_scrollBar->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
    m_scrollBar->setVisible(lines > 0);
    m_memberPage->resize(lines > 0 ? width() - kScrollBarWidth : width(), std::max(content, height()));
    // Called directly because setRange signals valueChanged only when clamping alters the value; a
    // layout change that keeps the value would otherwise leave the page where it was.
    ScrollTo(m_scrollBar->value());
}

void CVmtSidePage::ScrollTo(int position)
{
    m_memberPage->move(0, -position * kLinePixels);
}
