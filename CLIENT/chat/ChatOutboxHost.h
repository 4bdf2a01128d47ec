#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct UserRecord;

// What the texts and typing states the user sends ask of the chat window they go from.
class IChatOutboxHost {
public:
    // A picture in the input box: its file (GBK) and its place in the text.
    struct DraftPicture {
        std::string path;
        std::int32_t position = 0;
    };

    virtual ~IChatOutboxHost() = default;

    // The peer: its uid and its record (null when there is none). Too old: its transfer engine answered the
    // version announcement with a version that takes no pictures; a peer that has not answered is not too old.
    virtual std::uint32_t OutboxPeer() const = 0;
    virtual const UserRecord* OutboxPeerRecord() const = 0;
    virtual bool OutboxPeerTooOld() const = 0;
    // The signed-in user shows as signed out.
    virtual bool OwnSignedOut() const = 0;
    // In broadcast mode a text goes to every recipient instead of the peer. A broadcast to a contact group waits
    // for the group's first answer: ending the wait is true only for that answer. A broadcast runs while more
    // texts follow the first.
    virtual bool OutboxBroadcasting() const = 0;
    virtual void StartBroadcast(const std::string& markup) = 0;
    virtual bool EndGroupWait() = 0;
    virtual bool BroadcastRunning() const = 0;

    // The input box: its text (GBK), how many pictures it holds and which, in their order. Emptied, restyled
    // too: what is typed next takes the input font again.
    virtual std::string DraftText() const = 0;
    virtual int DraftPictureCount() const = 0;
    virtual std::vector<DraftPicture> DraftPictures() const = 0;
    virtual void ClearDraft(bool restyle) = 0;
    virtual void FocusDraft() = 0;
    // The send button takes clicks.
    virtual void AllowSending(bool allowed) = 0;

    // To the server: a zero-terminated chat message, the peer's typing state; what the connection answered.
    virtual int SendOutboxWire(const char* wire) = 0;
    virtual int SendTypingWire(const char* state) = 0;
    // The recipient moves up the recent contacts.
    virtual void TouchRecipient(std::uint32_t recipient) = 0;

    // The history: a sent text (chat markup) under the own name line, with its pictures (files in the user's
    // picture folder) at their places; a notice (GBK). A message box over the window.
    virtual void ShowSentText(const std::string& markup, const std::vector<std::string>& paths,
                              const std::vector<std::int32_t>& positions) = 0;
    // A group broadcast's text under the own display name and the time it was sent (" yyyy-MM-dd HH:mm:ss\n").
    virtual void ShowGroupText(const QString& sendTime, const std::string& markup) = 0;
    virtual void ShowOutboxNotice(const std::string& text) = 0;
    virtual void ShowOutboxBox(const QString& text, const QString& caption) = 0;
};
