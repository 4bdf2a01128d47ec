#pragma once

#include "WinTypes.h"

// The main window's timers (ids and periods in milliseconds); MainDlgTimers.cpp has a case for each id.
constexpr UINT_PTR TIMER_WAITING_BLINK = 1004;
constexpr UINT_PTR TIMER_RECONNECT = 1007;
constexpr UINT_PTR TIMER_PEER_KEEPALIVE = 1009;
constexpr UINT_PTR TIMER_KEEPALIVE = 1011;
constexpr UINT_PTR TIMER_STRANGER_QUERY = 1012;
constexpr UINT_PTR TIMER_RELEASE_HELD = 1014;
constexpr UINT_PTR TIMER_IDLE_CHECK = 1016;
constexpr UINT_PTR TIMER_PEER_CHANNEL = 1017;
constexpr UINT_PTR TIMER_HOT_KEYS = 1019;
constexpr UINT_PTR TIMER_LOGIN_SETTLED = 1021;
constexpr UINT_PTR TIMER_PEER_LINKS = 1023;
constexpr UINT_PTR TIMER_EDGE_CHECK = 1024;
// The check, shortly after the connection was lost, whether another copy here signed the user in.
constexpr UINT_PTR TIMER_LOCAL_RELOGIN_CHECK = 1027;

constexpr UINT TIMER_KEEPALIVE_PERIOD = 10000;
// Often enough that routers keep the confirmed direct paths open.
constexpr UINT TIMER_PEER_KEEPALIVE_PERIOD = 20000;
constexpr UINT TIMER_STRANGER_QUERY_PERIOD = 180111;
constexpr UINT TIMER_PEER_CHANNEL_DELAY = 301;
constexpr UINT TIMER_HOT_KEYS_DELAY = 100;
constexpr UINT TIMER_LOGIN_SETTLED_DELAY = 15000;
constexpr UINT TIMER_PEER_LINKS_PERIOD = 1000;
constexpr UINT TIMER_EDGE_CHECK_PERIOD = 150;
constexpr UINT TIMER_WAITING_BLINK_PERIOD = 400;
constexpr UINT TIMER_IDLE_CHECK_PERIOD = 1000;
// Timer 1014 after the lists were built: longer when every user's details are asked for anew.
constexpr UINT TIMER_RELEASE_HELD_DELAY = 1011;
constexpr UINT TIMER_RELEASE_HELD_DELAY_ALL_INFO = 6011;
constexpr UINT LOCAL_RELOGIN_CHECK_DELAY = 1200;
constexpr DWORD RECONNECT_PERIOD = 20111;
