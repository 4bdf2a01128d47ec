#pragma once

// What the side page of every chat window shows: the main window sets kSidePageChatCard when the server's
// web channels hold the chat card, and chat windows opened from then on show the peer's card while nothing
// runs.
inline constexpr int kSidePageChatCard = 2;
inline int SidePageMode = 0;
