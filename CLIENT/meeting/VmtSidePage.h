#pragma once

#include "VmtPageButtons.h"

#include <QWidget>

class CVmtMySubButPage;
class CVmtUserPage;
class QScrollBar;

// The narrow page beside the conference window's members tree: the own commands while no member is
// selected, the selected member's commands otherwise, scrolled in 16-pixel lines when they do not fit.
class CVmtSidePage : public QWidget {
public:
    CVmtSidePage(QWidget* parent, VmtCommandSink sink);

    void ShowMemberPage();
    void ShowOwnPage();
    bool ShowingOwn() const { return m_showingOwn; }
    void SetMemberMode(bool localIsHost, bool memberIsHost);
    void SetMemberMark(int control, bool on);
    void SetOwnMark(int control, bool on);
    void SetOwnHostLook(bool localIsHost);
    void SetOwnSpeakRight(bool localIsHost, bool hasRight);
    // Wide enough for every button of both pages, beside the scroll bar on the member page.
    int ContentWidth() const;
    // Places the side page and its member page inside the given rectangle of the parent.
    void Relayout(const QRect& area);

    CVmtUserPage& MemberPage() { return *m_memberPage; }
    CVmtMySubButPage& OwnPage() { return *m_ownPage; }
    QScrollBar& ScrollBar() { return *m_scrollBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateScrollRange();
    void ScrollTo(int position);

    CVmtUserPage* m_memberPage = nullptr;
    CVmtMySubButPage* m_ownPage = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    bool m_showingOwn = true;
};
