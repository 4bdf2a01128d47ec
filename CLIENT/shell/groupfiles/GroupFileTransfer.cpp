/*
 * Closes a transfer's session in the background and carries session states from the session's
 * threads to the receiver's thread by queued calls.
 */
#include "GroupFileTransfer.h"

#include "DirectTransferSession.h"

#include <QPointer>

#include <cstring>

GroupFileTransfer::GroupFileTransfer() = default;

GroupFileTransfer::~GroupFileTransfer()
{
    CloseTransferSession(*this);
}

int GroupFileModeCode(const char* mode)
{
    // A missing mode counts as "transfer".
    if (!mode)
        return 2;
    if (std::strcmp(mode, "p2p") == 0)
        return 1;
    if (std::strcmp(mode, "switch") == 0)
        return 3;
    return 2;
}

void CloseTransferSession(GroupFileTransfer& transfer)
{
    if (!transfer.session)
        return;
    // The callback goes first, so no state arrives for a record being given up. The move then
    // leaves the session null, and a second call returns at once.
    DirectTransferSetStateCallback(transfer.session.get(), {}, nullptr);
    DirectTransferDelayedDelete(std::move(transfer.session));
}

void ForwardTransferStates(DirectTransferSession& session, QObject* receiver, std::function<void(int)> handler)
{
    QPointer<QObject> guard(receiver);
    DirectTransferSetStateCallback(
        &session,
        [guard, handler = std::move(handler)](int state, void*) {
            QMetaObject::invokeMethod(
                guard.data(), [guard, handler, state] {
                    // Checked again when the call runs, as the receiver may have gone while it was
                    // queued.
                    if (guard)
                        handler(state);
                },
                Qt::QueuedConnection);
        },
        nullptr);
}
