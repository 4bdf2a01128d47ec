/*
 * Helpers for the group library: vice-manager and member lists, picture lookup, packet copies,
 * window raising, drawing and notices. Nothing here keeps state between calls; each routine works
 * on the record, painter or window it is given. A picture name goes through SafePeerFileName and
 * LocalPathOf, and FileInFolder then resolves it against the disk. The drawing routines set their
 * own pen inside a SavedPenAndBrush, whose destructor restores the painter.
 */
#include "ClusterRoutines.h"

#include "AppFolder.h"
#include "ClusterEvents.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "WindowTable.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "PathCase.h"

#include <QBrush>
#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <QPen>
#include <QPoint>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace {

// COLORREF keeps red in its lowest byte, so 0x00CE8E39 becomes QColor(57, 142, 206).
QColor ColourOf(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// CLUSTER_PS_SOLID and unknown values share the default: 0 and 4 both give a solid line.
Qt::PenStyle QtPenStyle(int penStyle)
{
    switch (penStyle) {
    case CLUSTER_PS_DASH:
        return Qt::DashLine;
    case CLUSTER_PS_DOT:
        return Qt::DotLine;
    case CLUSTER_PS_DASHDOT:
        return Qt::DashDotLine;
    default:
        return Qt::SolidLine;
    }
}

// The pen and brush of the painter, put back when the drawing is done.
class SavedPenAndBrush {
public:
    explicit SavedPenAndBrush(QPainter& painter) : m_painter(painter), m_pen(painter.pen()), m_brush(painter.brush()) {}
    ~SavedPenAndBrush()
    {
        m_painter.setPen(m_pen);
        m_painter.setBrush(m_brush);
    }
    // Not copyable, since a second object would restore the painter a second time.
    SavedPenAndBrush(const SavedPenAndBrush&) = delete;
    SavedPenAndBrush& operator=(const SavedPenAndBrush&) = delete;

private:
    QPainter& m_painter;
    QPen m_pen;
    QBrush m_brush;
};

// The resolved path of name in folder, when it is a file there (not a way out of it).
std::string FileInFolder(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::canonical(fs::path(folder), ec);
    if (ec)
        return {};
    // canonical resolves links and ".." and fails when nothing exists there, so the parent
    // comparison sees the real location. A file in a subfolder fails it too, as its parent is not
    // base itself.
    const fs::path file = fs::canonical(base / name, ec);
    if (ec || file.parent_path() != base || !fs::is_regular_file(file, ec))
        return {};
    return file.string();
}

} // namespace

void AddViceManager(ClusterRecord* group, std::uint32_t uid)
{
    if (group)
        group->viceManagers.push_back(uid);
}

int IsViceManager(const ClusterRecord* group, std::uint32_t uid)
{
    if (!group)
        return 0;
    const auto& list = group->viceManagers;
    return std::find(list.begin(), list.end(), uid) != list.end() ? 1 : 0;
}

// Removes one entry per call: with 7 stored twice, the first call returns 1 and IsViceManager(7)
// still answers 1.
int RemoveViceManager(ClusterRecord* group, std::uint32_t uid)
{
    if (!group)
        return 0;
    auto& list = group->viceManagers;
    const auto found = std::find(list.begin(), list.end(), uid);
    if (found == list.end())
        return 0;
    list.erase(found);
    return 1;
}

int SetAllMembersLoggedOut(ClusterRecord* group)
{
    if (!group)
        return 0;
    // The entries are dereferenced unchecked, so the member list must hold no null.
    for (const auto& member : group->members)
        SetRecordText(member->status, "logout");
    return 0;
}

int FindLocalPicture(std::uint32_t ownUid, const char* fileName, char* path, std::size_t pathSize)
{
    if (!fileName || !path || pathSize == 0)
        return 0;
    std::string name;
    if (!LocalPathOf(SafePeerFileName(fileName), name) || name.empty())
        return 0;
    const std::string user = "Users/" + std::to_string(ownUid) + "/";
    // For ownUid 1001 the order is Users/1001/image, then Users/1001/UserHead; the first hit
    // decides, even when its path turns out too long.
    for (const char* folder : {"image", "UserHead"}) {
        const std::string found = FileInFolder(GetAppPath(user + folder), name);
        if (found.empty())
            continue;
        // The terminating zero needs a byte as well: a 259-byte path fits a buffer of 260, a
        // 260-byte path does not. The buffer stays untouched whenever 0 is returned.
        if (found.size() >= pathSize)
            return 0;
        std::memcpy(path, found.c_str(), found.size() + 1);
        return 1;
    }
    return 0;
}

// Reads the size of a whole ClusterPacketBlock, so packet must be the start of such a block and
// not a lone ClusterPacket.
std::unique_ptr<ClusterPacketBlock> CopyClusterPacket(const ClusterPacket* packet)
{
    if (!packet)
        return nullptr;
    std::unique_ptr<ClusterPacketBlock> copy(new (std::nothrow) ClusterPacketBlock);
    if (copy)
        std::memcpy(static_cast<void*>(copy.get()), packet, sizeof(ClusterPacketBlock));
    return copy;
}

QIcon LoadClusterIcon()
{
    return QIcon(QStringLiteral(":/groupchat/ClusterIcon.bmp"));
}

void RaiseWindow(QWidget& window)
{
    // show() alone would leave a minimised window minimised, while showNormal() would undo a
    // maximised one.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

void DrawPolygon(QPainter& painter, const QPoint* points, int count, COLORREF penColour, int penWidth,
                 COLORREF brushColour)
{
    if (!points || count <= 0)
        return;
    SavedPenAndBrush saved(painter);
    painter.setPen(QPen(ColourOf(penColour), penWidth, Qt::SolidLine));
    painter.setBrush(QBrush(ColourOf(brushColour)));
    painter.drawPolygon(points, count);
}

void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2, COLORREF colour, int width, int penStyle)
{
    SavedPenAndBrush saved(painter);
    painter.setPen(QPen(ColourOf(colour), width, QtPenStyle(penStyle)));
    painter.drawLine(x1, y1, x2, y2);
}

ClusterNotice MemberNotice(const ClusterRecord& group, const UserRecord& member)
{
    ClusterNotice notice;
    notice.majorid = group.majorid;
    notice.minorid = group.minorid;
    // The addresses travel as integers; the notice owns neither record.
    notice.subject = reinterpret_cast<std::uintptr_t>(&member);
    notice.group = reinterpret_cast<std::uintptr_t>(&group);
    return notice;
}

void TellAskingWindow(HWND askingWindow, UINT code, LPARAM record)
{
    if (askingWindow != 0)
        SendMessage(askingWindow, WM_CLUSTER_REPLY, code, record);
}

// The pointer leads into the block that starts with packet, so it lives only as long as that
// block. It also works on the packet inside a CopyClusterPacket result.
const char* PacketText(const ClusterPacket& packet)
{
    return reinterpret_cast<const ClusterPacketBlock&>(packet).message;
}
