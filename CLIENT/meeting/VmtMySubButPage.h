#pragma once

#include "VmtPageButtons.h"

#include <QWidget>

class CHoverIconButton;

// The local user's own commands: room broadcasts, invitation (or, for an attendee, the speaking right)
// and the device settings.
class CVmtMySubButPage : public QWidget {
public:
    CVmtMySubButPage(QWidget* parent, VmtCommandSink sink);

    // A host invites; an attendee's button 1413 applies for the speaking right instead.
    void SetHostLook(bool localIsHost);
    // An attendee who holds the speaking right has nothing to apply for: its button goes off until revoked.
    void SetSpeakRight(bool localIsHost, bool hasRight);
    void SetMark(int control, bool on);
    CHoverIconButton* Button(int control) const;
    // Width that shows each button whole.
    int ContentWidth() const { return VmtColumnWidth(m_buttons); }

private:
    VmtButtonMap m_buttons;
};
