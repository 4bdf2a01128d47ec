#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <string>

// The picture files of chat texts travel between peers through the transfer engine; this is what the
// chat windows ask of its bookkeeper. The peer services set the one process-wide queue after login and
// clear it at logout; without one, pictures go out named only and received ones show a placeholder until
// their file is in the user's picture folder.
class IChatPictureQueue {
public:
    virtual ~IChatPictureQueue() = default;

    // Picture sends to the peer that have not ended yet.
    virtual int CountPendingSends(std::uint32_t peer) = 0;
    // Offers a picture file to the peer, who asks for it when the text arrives; false when not taken.
    virtual bool AddSendPicture(std::uint32_t peer, const std::string& path) = 0;
    // Fetches a picture from the peer into path; once it has arrived the view gets WM_REPLACE_PICTURE for the
    // placeholder. False when not taken.
    virtual bool AddRecvPicture(std::uint32_t peer, const std::string& path, HWND view, int placeholder) = 0;
    // Gives the peer's pending picture of that bare name, asked for when its text arrived and shown by no
    // view yet, to this view and placeholder; false when there is no such picture.
    virtual bool SetRecvInfo(std::uint32_t peer, const std::string& name, HWND view, int placeholder)
    {
        (void)peer;
        (void)name;
        (void)view;
        (void)placeholder;
        return false;
    }
    // The view that the peer's pending pictures go to; 0 when the window goes.
    virtual void SetRecvWindow(std::uint32_t peer, HWND view) = 0;
    // Tells the peer that the picture of that bare name is here already, so it stops waiting to send it.
    virtual void ReportPictureExists(std::uint32_t peer, const std::string& name) = 0;
    // Forgets a file of the chat window's file page that ended, by its transfer serial.
    virtual void RemoveOutgoing(std::uint32_t peer, std::int32_t serial) { (void)peer; (void)serial; }
    virtual void RemoveIncoming(std::uint32_t peer, std::int32_t serial) { (void)peer; (void)serial; }

    // Files of the chat window's file page, from the byte offset on; false when not taken.
    virtual bool AddSendFile(std::uint32_t peer, const std::string& path, std::int32_t serial, std::int64_t length,
                             std::int64_t offset)
    {
        (void)peer; (void)path; (void)serial; (void)length; (void)offset;
        return false;
    }
    virtual bool AddRecvFile(std::uint32_t peer, const std::string& path, std::int32_t serial, std::int64_t length,
                             std::int64_t offset)
    {
        (void)peer; (void)path; (void)serial; (void)length; (void)offset;
        return false;
    }
    // The local path of the peer's queued picture or file of that serial (sending: ours to the peer) and
    // whether it is a file; false when there is none.
    virtual bool FindQueued(std::uint32_t peer, std::int32_t serial, bool sending, std::string* path, bool* isFile)
    {
        (void)peer; (void)serial; (void)sending; (void)path; (void)isFile;
        return false;
    }
    // No picture of the peer on its way in either direction.
    virtual bool IsIdle(std::uint32_t peer) { (void)peer; return true; }
    // Cancels and forgets the peer's pictures.
    virtual void CancelUser(std::uint32_t peer) { (void)peer; }
};

IChatPictureQueue* ChatPictureQueue();
void SetChatPictureQueue(IChatPictureQueue* queue);

// The pictures a received text names (the "img%d" and "img%dpos" fields), kept from its arrival until its
// chat window shows it.
struct ReceivedPictureList {
    static constexpr int kMaxPictures = 12;

    int count = 0;
    std::string names[kMaxPictures];
    int positions[kMaxPictures] = {};
};

// Keeps the list of the sender's text with the serial; the oldest lists go once too many wait.
void KeepReceivedPictures(std::uint32_t sender, std::uint32_t serial, const ReceivedPictureList& list);
// Takes the list out; false when there is none.
bool TakeReceivedPictures(std::uint32_t sender, std::uint32_t serial, ReceivedPictureList* list);
// Forgets every kept list (the user signed out).
void ForgetReceivedPictures();
// Asks the sender for the pictures of a text that arrived while no chat window shows it, so that they are
// on their way into ownUid's picture folder before the window opens; one there already is reported to the
// sender.
void FetchReceivedPictures(std::uint32_t ownUid, std::uint32_t sender, const ReceivedPictureList& list);
