#pragma once

#include "WinTypes.h"

#include <cstdint>

class CFileRequestList;
class IChatFileTransfers;
class IChatMediaHost;
class QWidget;

// What the side page and its pages ask of the chat window that owns them. Texts are GBK.
class IChatSideOwner {
public:
    virtual ~IChatSideOwner() = default;

    // A file is waiting or moving, or a talk or talk request is under way.
    virtual int IsConversationBusy() = 0;
    // A stacked file item ended with an end code (direction 1 sending, 0 receiving).
    virtual void OnFileItemEnded(std::uint32_t serial, int sending, const char* path, int code) = 0;
    // A line in the notice style in the history.
    virtual void ShowNotice(const char* text) = 0;
    // A local record of the window's own events (kind 1 received, 2 sent).
    virtual int AddLocalRecord(const char* content, int kind) = 0;
    // Links that open a received file.
    virtual void OfferOpenLinks(const char* path) = 0;
    // The window's file request records; null when it has none.
    virtual CFileRequestList* FileRequests() = 0;
    // The file transfer engine as the file items poll it; null when there is none.
    virtual IChatFileTransfers* FileTransfers() = 0;
    // The main window's media streams and volumes; null when there is none.
    virtual IChatMediaHost* MediaHost() = 0;
    // The talks: answer (kind 0 voice, 1 video; accept 1 or 0), stop, and the step after a call ended.
    virtual void AnswerShare(int kind, int accept) = 0;
    virtual void StopShare(int kind) = 0;
    virtual void OnCallEnded() = 0;
    // A video window the page opened for the peer (id: the peer's uid); the chat window closes it with itself.
    virtual void KeepVideoWindow(std::uint32_t id, QWidget* window) = 0;
    virtual bool IsBroadcastWindow() const = 0;
    virtual std::uint32_t OwnUid() const = 0;
    virtual HWND OwnerHwnd() const = 0;
};
