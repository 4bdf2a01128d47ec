#pragma once

// Handlers of the server messages that carry texts and notices: chat text "MSG" (event 10), call memo
// "CAL" (30), broadcast "BRD" (14) and advertisement "ADS" (15), the peer address answer "PTP" (20) and
// group packets "CLT" (75). Each returns 1 when handled and 0 when the message was dropped (a required
// field missing, or a "dst" that is not the signed-in user).

int HandleMsg(const char* msg);
int HandleCal(const char* msg);
int HandleBrd(const char* msg);
int HandleAds(const char* msg);
int HandlePtp(const char* msg);
int HandleClt(const char* msg);
