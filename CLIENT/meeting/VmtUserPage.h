#pragma once

#include "VmtPageButtons.h"

#include <QWidget>

class CHoverIconButton;

// The commands for the member selected in the conference window's tree. Which buttons show depends on
// whether the local user and the member host the room; marked buttons stand for running activities.
class CVmtUserPage : public QWidget {
public:
    CVmtUserPage(QWidget* parent, VmtCommandSink sink);

    // 0 local host and member attendee, 1 both hosts, 2 local attendee and member host, 3 both attendees.
    static int ModeFor(bool localIsHost, bool memberIsHost);

    void HideAllButtons();
    void ClearMarks();
    // Shows the seven media buttons, the details button and the buttons of the mode.
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    void SetMark(int control, bool on);
    CHoverIconButton* Button(int control) const;
    // Width that shows each button whole, and height of the shown buttons.
    int ContentWidth() const { return VmtColumnWidth(m_buttons); }
    int ContentHeight() const;

private:
    VmtButtonMap m_buttons;
    int m_mode = 3;
};
