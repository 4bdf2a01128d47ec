#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class CChatDlg;
struct MeetingControlRecord;

// What the conference rooms reach of the window that holds them, beyond its lists, peers and popup.
struct MeetingLinks {
    // Whether that window stays on top of the others, and the switch: a room that takes the whole screen
    // lowers it while it is open.
    std::function<bool()> isTopMost;
    std::function<void(bool)> setTopMost;
    // The conference links or the rooms changed: the media hub hears where the media go.
    std::function<void()> publishMediaRoutes;
    // A message box shown once the current handler has returned.
    std::function<void(const QString& text)> queueMessageBox;
    // A peer's audio and video control record, for the chat windows and the rooms; 0 when not taken.
    std::function<int(const MeetingControlRecord& record)> peerAvControl;
    // The user's open chat window, which takes the whiteboard of a two-person talk; null for none.
    std::function<CChatDlg*(std::uint32_t uid)> chatWindow;
};
