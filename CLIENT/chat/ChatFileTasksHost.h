#pragma once

#include "WinTypes.h"

#include <QString>

#include <cstdint>
#include <string>

class CFileRequestList;
class IChatFileTransfers;
class IChatPictureQueue;

// What the files with the peer ask of the chat window they are offered and answered in.
class IChatFileTasksHost {
public:
    virtual ~IChatFileTasksHost() = default;

    // The peer: its uid, whether it looks away or signed out, its name; whether the window broadcasts.
    virtual std::uint32_t FilePeer() const = 0;
    virtual bool FilePeerAway() const = 0;
    virtual bool FilePeerSignedOut() const = 0;
    virtual QString FilePeerName() const = 0;
    virtual bool FileBroadcasting() const = 0;

    // The window's file request records (null before its side page exists), the program's queue of pictures
    // and files, and the transfer engine; each may be null.
    virtual CFileRequestList* FileRequests() = 0;
    virtual IChatPictureQueue* FileQueue() = 0;
    virtual IChatFileTransfers* FileEngine() = 0;
    // The transfer engine knows the peer's version and it is too old for files.
    virtual bool PeerTransfersTooOld() = 0;

    // The side page's file items: a file that starts moving, one the peer cancelled or that failed there,
    // how many there are, and all of them cancelled.
    virtual void AddFileItem(const char* path, std::int64_t total, std::int32_t transfer, bool sending) = 0;
    virtual void RemoveFileItem(std::int32_t transfer, bool sending) = 0;
    virtual int FileItemCount() = 0;
    virtual void CancelFileItems() = 0;

    // The history: a notice line and plain notice text (GBK), the action link of a task's code with the choice
    // it stands for (its target, empty when none was made), links by code and the links of a clicked request.
    virtual void ShowFileNotice(const std::string& text) = 0;
    virtual void AppendFileNotice(const std::string& text) = 0;
    virtual std::string InsertFileLink(const std::string& text, const char* code, char choice) = 0;
    virtual void RemoveFileLinks(const char* code) = 0;
    virtual void RemoveRequestLinks(const char* tag) = 0;
    virtual void FocusFileInput() = 0;
    // The peer moves up the recent contacts; asking: it offered a file, and shows online when it looked away.
    virtual void TouchFilePeer(bool asking) = 0;

    // The user's say: an empty file cannot go; where a received file goes (1 with the GBK path and the offset
    // to continue at, 0 when the user gave up).
    virtual void TellEmptyFile() = 0;
    virtual int ChooseSavePath(const char* name, std::int64_t offered, std::string* path, std::int64_t* offset) = 0;
    // The window's timer of offers to an away peer (CChatDlgIds::TIMER_FILE_OFFERS).
    virtual void SetFileTimer(UINT_PTR id, UINT ms) = 0;
    virtual void KillFileTimer(UINT_PTR id) = 0;

    // The older exchange of the peer's older client: whether it is the way files go, an offer over it, and
    // its end when the user signs out. A file that starts moving settles the peer link as a talk would.
    virtual bool UsesOlderExchange() = 0;
    virtual int OfferOverOlderExchange() = 0;
    virtual void StopExchangeOnSignOut() = 0;
    virtual void SettlePeerLink() = 0;
};
