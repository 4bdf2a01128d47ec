#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class QIcon;
class QPainter;
class QPoint;
class QWidget;
struct ClusterPacket;
struct ClusterPacketBlock;
struct ClusterRecord;
struct UserRecord;
struct ClusterNotice;

// Small routines that the parts of the group library share.

// The vice-manager list of a group: appended in order, duplicates allowed; removal takes the first entry.
void AddViceManager(ClusterRecord* group, std::uint32_t uid);
int IsViceManager(const ClusterRecord* group, std::uint32_t uid);
int RemoveViceManager(ClusterRecord* group, std::uint32_t uid);

// Every member's presence becomes "logout", before the online states are asked for anew; returns 0.
int SetAllMembersLoggedOut(ClusterRecord* group);

// The full path (UTF-8) of a picture named in a group message, looked for in the user's "image" and then
// "UserHead" folder. The name is first reduced to a bare file name, and only a file whose resolved path
// lies in one of those folders counts. 1 with the path, 0 when there is none or the path does not fit.
int FindLocalPicture(std::uint32_t ownUid, const char* fileName, char* path, std::size_t pathSize);

// A copy of a packet the host handed over: the record and the raw text behind it. Null when memory is short.
std::unique_ptr<ClusterPacketBlock> CopyClusterPacket(const ClusterPacket* packet);

// The group icon of the library's windows.
QIcon LoadClusterIcon();
// Restored when minimised, shown, on top and active.
void RaiseWindow(QWidget& window);

// Pen styles of DrawLine, with the values window code uses.
enum ClusterPenStyle : int { CLUSTER_PS_SOLID = 0, CLUSTER_PS_DASH = 1, CLUSTER_PS_DOT = 2, CLUSTER_PS_DASHDOT = 3 };

// Each draws with a pen (and, for the polygon, a solid brush) of its own and leaves the painter's pen and
// brush as they were.
void DrawPolygon(QPainter& painter, const QPoint* points, int count, COLORREF penColour, int penWidth,
                 COLORREF brushColour);
void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2, COLORREF colour, int width, int penStyle);

// The notice of a member event: ids, the member and the group; valid as long as both are.
ClusterNotice MemberNotice(const ClusterRecord& group, const UserRecord& member);

// The window that asked for a request hears its outcome (WM_CLUSTER_REPLY); nothing without one.
void TellAskingWindow(HWND askingWindow, UINT code, LPARAM record);

// The raw text that the host put right behind a received packet.
const char* PacketText(const ClusterPacket& packet);
