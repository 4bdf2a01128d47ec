/*
 * Builds the page behind each whiteboard or screen view and carries whiteboard drawing to and from
 * the other members. Outgoing pieces enter at OnWhiteboardNotice and are cut into base64 slices by
 * SendBoardChunks, unless they belong to the room board before its broadcast; those wait in
 * m_heldBoard until SendHeldBoard. Incoming slices are checked and decoded in OnWhiteBoardData and
 * handed to the matching page with their offset. A uid of 0 means the room's shared board, and
 * another uid a private one.
 */
#include "VideoMeetDlg.h"

#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "GbkText.h"
#include "ScrnSharePage.h"
#include "ServerEvents.h"
#include "WhiteBoardPage.h"
#include "WinRect.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// A field of the line protocol holds 639 bytes of text and no NUL: a slice travels as base64, at most
// this many bytes of it per message (600 characters).
constexpr std::uint32_t kWireChunk = 450;
// The chunk size is a multiple of 3, so a full slice becomes 450 / 3 * 4 = 600 characters without
// padding. The receiver refuses longer text, so both constants have to change together.
constexpr std::size_t kMaxWireText = 600;

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

} // namespace

void CVideoMeetDlg::OpenRoomViews()
{
    // The order fixes the tabs: the whiteboard comes before the screen. Direction 0 makes the
    // screen a receiving view, which is the kind that gets a tab and a page.
    OpenMediaView(VIEW_WHITEBOARD, 0, Gbk("白板"), 1);
    OpenMediaView(VIEW_SCREEN, 0, Gbk("屏幕"), 0);
}

void CVideoMeetDlg::MakeViewPage(MeetView& view)
{
    if (view.kind == VIEW_WHITEBOARD) {
        const std::string title = view.uid == 0 ? Gbk("白板") : Gbk("白板-") + view.member.name;
        auto* page = new CWhiteBoardPage(this, GetSafeHwnd(), view.uid, GbkToQString(title));
        // Closing the view ends the page: its sender stops and the board goes back to the library.
        page->setAttribute(Qt::WA_DeleteOnClose);
        // Attaching comes first, so the page has its parent and its layout cell by the time
        // InitBoard runs.
        AttachViewPage(view.kind, view.uid, view.direction, page);
        // A board the library cannot make leaves the page empty; the user was told.
        page->InitBoard();
        return;
    }
    // A sending view gets no page. The sending flag is set just when a send may start, and
    // CloseView and CloseAllViews rely on it to know whether there is a stream to stop.
    if (view.direction == 1) {
        if (CanStartScreenSend()) {
            view.sending = true;
            StartScreenStream(nullptr, view.uid, hiddenRect, 1);
        }
        return;
    }
    const std::string title = view.uid == 0 ? Gbk("屏幕") : Gbk("屏幕-") + view.member.name;
    auto* page = new CScrnSharePage(this, GetSafeHwnd(), view.uid, GbkToQString(title));
    page->setAttribute(Qt::WA_DeleteOnClose);
    AttachViewPage(view.kind, view.uid, view.direction, page);
    page->InitPage();
}

void CVideoMeetDlg::OpenPrivateWhiteboard(std::uint32_t uid, const std::string& name, int)
{
    OpenMediaView(VIEW_WHITEBOARD, uid, name, 1);
}

CWhiteBoardPage* CVideoMeetDlg::WhiteboardPage(std::uint32_t uid) const
{
    const MeetView* view = FindView(VIEW_WHITEBOARD, uid, 1);
    // The cast relies on whiteboard views holding nothing but a CWhiteBoardPage, as MakeViewPage
    // attaches them. The result is null when the view or its page is gone.
    return view && view->page ? static_cast<CWhiteBoardPage*>(view->page.data()) : nullptr;
}

int CVideoMeetDlg::OnWhiteBoardData(const MeetingDataRecord& record)
{
    if (record.head.mtid != roomId || std::strcmp(record.subcmd, "wbd") != 0)
        return 1;
    // Data under the own uid is dropped as well, since the own board already shows what was drawn
    // on it.
    if (record.src == m_host.OwnUid() || !FindMember(record.src)) {
        qCWarning(lcMeeting) << "whiteboard data from" << record.src << ", who is no other member of room" << roomId
                             << "; dropped";
        return 1;
    }
    // A private slice goes to the board shared with its sender, anything else to the room board.
    CWhiteBoardPage* page = WhiteboardPage(record.isPrivate ? record.src : 0);
    if (!page) {
        qCInfo(lcMeeting) << "whiteboard data from" << record.src << "has no board here; dropped";
        return 1;
    }
    // The search is bounded by the field size, because the text may fill the field without a
    // terminating NUL.
    const std::size_t textLength = strnlen(record.data, sizeof record.data);
    const QByteArray text(record.data, static_cast<qsizetype>(textLength));
    const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& decoded = result.decoded;
    // Decoding stops at the first bad character, so a damaged slice is dropped whole and no
    // partial bytes reach the board.
    if (!result || decoded.isEmpty() || textLength > kMaxWireText) {
        qCWarning(lcMeeting) << "whiteboard data from" << record.src << "is no clean slice; dropped";
        return 1;
    }
    page->OnReceivedPiece(reinterpret_cast<const std::uint8_t*>(decoded.constData()),
                          static_cast<std::int32_t>(decoded.size()), record.totallen, record.offlen);
    return 1;
}

int CVideoMeetDlg::OnWhiteboardNotice(WPARAM code, LPARAM record)
{
    // The code is tested before the cast, since the pointer is a WhiteboardPieceRecord under this
    // code alone.
    if (code != kWhiteboardPieceCode || record == 0)
        return 0;
    const auto& piece = *reinterpret_cast<const WhiteboardPieceRecord*>(record);
    if (piece.length > kWhiteboardSliceSize)
        return 0;
    SendWhiteboardPiece(piece.uid, piece.length, piece.bytes, piece.total, piece.offset);
    return 0;
}

void CVideoMeetDlg::SendWhiteboardPiece(std::uint32_t uid, std::uint32_t length, const std::uint8_t* bytes,
                                        std::uint32_t total, std::uint32_t offset)
{
    // Just the room board waits for a broadcast; private pieces go out at once. The user is told
    // what to do, and the piece is kept for SendHeldBoard.
    if (uid == 0 && wbBroadcasting != 1) {
        AppendAlert(Gbk("系统消息："), Gbk(localIsHost == 1 ? "如果要使用白板，请先点 广播白板 按钮。\r\n"
                                                           : "如果要使用白板，请先向主持人申请广播白板。\r\n"));
        HoldBoardPiece(length, bytes, total, offset);
        return;
    }
    SendBoardChunks(uid, uid != 0 ? 1 : 0, length, bytes, total, offset);
}

bool CVideoMeetDlg::SendBoardChunks(std::uint32_t addressee, int isPrivate, std::uint32_t length,
                                    const std::uint8_t* bytes, std::uint32_t total, std::uint32_t offset)
{
    // Example: 1000 bytes at offset 2000 go out as slices of 450, 450 and 100 bytes with offsets
    // 2000, 2450 and 2900, and total is the same in each. The first failure ends the loop; a
    // length of 0 sends nothing and counts as success.
    for (std::uint32_t done = 0; done < length; done += kWireChunk) {
        const std::uint32_t size = std::min(kWireChunk, length - done);
        const QByteArray text =
            QByteArray(reinterpret_cast<const char*>(bytes) + done, static_cast<qsizetype>(size)).toBase64();
        if (m_host.SendMeetingDataToPeer(roomId, addressee, isPrivate, text.constData(), static_cast<int>(text.size()),
                                         static_cast<int>(total), static_cast<int>(offset + done)))
            continue;
        // The others would get a drawing with a hole, which they drop: the user must know it did not go.
        qCWarning(lcMeeting) << "a whiteboard slice for" << addressee << "did not go out";
        AppendAlert(Gbk("系统消息："), Gbk("白板内容没有发送出去，请检查网络连接。\r\n"));
        return false;
    }
    return true;
}

void CVideoMeetDlg::HoldBoardPiece(std::uint32_t length, const std::uint8_t* bytes, std::uint32_t total,
                                   std::uint32_t offset)
{
    // A piece that would pass the limit is left out whole, because part of a drawing message is of
    // no use to the receivers.
    if (m_heldBoardBytes + length > kMaxHeldBoardBytes) {
        qCWarning(lcMeeting) << "the room whiteboard holds" << m_heldBoardBytes
                             << "bytes of drawing for its broadcast; a further piece is not kept";
        return;
    }
    m_heldBoardBytes += length;
    // The bytes are copied, as they have to outlive the caller's buffer until the broadcast
    // begins.
    m_heldBoard.push_back({std::vector<std::uint8_t>(bytes, bytes + length), total, offset});
}

// What was drawn on the room board before the broadcast began goes to the room now, in the order drawn.
void CVideoMeetDlg::SendHeldBoard()
{
    // The list and its byte count are reset before sending, so the room for new pieces is free
    // again; if a send fails, the pieces after it are not kept.
    std::vector<HeldBoardPiece> held = std::exchange(m_heldBoard, {});
    m_heldBoardBytes = 0;
    for (const HeldBoardPiece& piece : held) {
        if (!SendBoardChunks(0, 0, static_cast<std::uint32_t>(piece.bytes.size()), piece.bytes.data(), piece.total,
                             piece.offset))
            return;
    }
}

// A member who comes later gets the own drawing the room board shows, as the others saw it drawn.
void CVideoMeetDlg::SendOwnBoardTo(std::uint32_t uid)
{
    const CWhiteBoardPage* page = WhiteboardPage(0);
    if (!page)
        return;
    for (const std::vector<std::uint8_t>& message : page->OwnDrawing()) {
        const auto length = static_cast<std::uint32_t>(message.size());
        // Addressed to one member but not marked private, so the receiving side puts it on the
        // room board. Each message is complete in itself, hence total equals its length and the
        // offset is 0.
        if (!SendBoardChunks(uid, 0, length, message.data(), length, 0))
            return;
    }
}
