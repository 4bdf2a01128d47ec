#pragma once

#include <cstdint>

// The conference requests ("VMT"). A request that names a conference (mtid other than 0) goes to the
// conference connection once a conference connect was started, and is not sent (0) while that
// connection is missing or not connected; every other request goes to the main connection. Each
// builder returns 1 when bytes were written and 0 otherwise; without a main connection nothing is built.

int SendMeetingQueryAll();
int SendMeetingAccess(std::uint32_t mtid, const char* password);
// Announces the local address (GetLocalAddress) and the given media port.
int SendMeetingJoin(std::uint32_t mtid, int port);
int SendMeetingApply(std::uint32_t mtid);
int SendMeetingApplyAnswer(std::uint32_t mtid, std::uint32_t applicant, const char* mcuAddress, int mcuPort,
                           int mediaPort, const char* result);
int SendMeetingInvite(std::uint32_t mtid, std::uint32_t invitee, const char* mcuAddress, int mcuPort, int mediaPort,
                      const char* title, const char* note);
int SendMeetingQuit(std::uint32_t mtid);
int SendMeetingKick(std::uint32_t mtid, std::uint32_t member);
int SendMeetingAskSpeak(std::uint32_t mtid, std::uint32_t addressee, const char* subcmd);
int SendMeetingGrantSpeak(std::uint32_t mtid, std::uint32_t addressee, const char* subcmd, int answered, int yes);
int SendMeetingControl(std::uint32_t mtid, std::uint32_t addressee, const char* subcmd, const char* object,
                       int request, int yes);
int SendMeetingText(std::uint32_t mtid, std::uint32_t addressee, std::uint32_t target, int isPrivate,
                    const char* type, const char* text);
int SendMeetingBulletin(std::uint32_t mtid, const char* text, const char* type);
int SendMeetingBulletinGet(std::uint32_t mtid);
// Goes to the conference connection whenever a conference connect was started, whatever the mtid.
// addressee 0 leaves "dst" out.
int SendMeetingBroadcastSwitch(std::uint32_t mtid, const char* subcmd, std::uint32_t addressee, int on);

// Conference roles of SendMeetingConference and the sub-command each one sends.
constexpr int MEETING_ROLE_SEND = 0;    // "CRsend"
constexpr int MEETING_ROLE_RECEIVE = 1; // "CRrecv"
constexpr int MEETING_ROLE_BROADCAST = 2; // "CRbrd"
constexpr int MEETING_ROLE_SPEAK = 3;   // "CRspeak"
constexpr int MEETING_ROLE_JOIN = 4;    // "CRjoin"
constexpr int MEETING_ROLE_ALL = 6;     // "CRpALL"

// Any other role, or no object, sends nothing.
int SendMeetingConference(std::uint32_t mtid, std::uint32_t addressee, int role, const char* object);

// One slice of whiteboard data (at most 639 bytes, what a receiver reads back), nested behind the sub-command "wbd"; offset and
// totalLength tell where it belongs in the whole.
int SendMeetingData(std::uint32_t mtid, std::uint32_t addressee, int isPrivate, const char* data, int totalLength,
                    int offset);

// 1 when the tid belongs to a conference request whose answer the conference windows take.
int IsMeetingTid(const char* tid);
