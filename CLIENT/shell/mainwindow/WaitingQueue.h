#pragma once

#include "MainWindowEffects.h"
#include "WaitingItems.h"
#include "WaitingList.h"

#include <cstdint>
#include <functional>
#include <memory>

struct ChatTextNotice;
struct UserRecord;

// What the queue asks of the windows around it; the main window fills each.
struct WaitingQueueHooks {
    // Starts (true) or stops the blink timer.
    std::function<void(bool)> blinkTimer;
    // The tray shows the user's presence again.
    std::function<void()> showTrayStatus;
    std::function<void(TrayIconKind)> trayIcon;
    // The main window's notice button, lit or dark.
    std::function<void(bool)> lightNoticeButton;
    // A contact or stranger by uid; null when the user is in no list.
    std::function<UserRecord*(std::uint32_t)> findUser;
    // The picture of the user's tree item: 0 the first, -1 none.
    std::function<void(const UserRecord&, int)> treeImage;
    std::function<bool(std::uint32_t, std::uint32_t)> groupExists;
    // The main window shown, raised and active.
    std::function<void()> bringUp;
    std::function<void(UserRecord*, const ChatTextNotice&)> openChat;
    std::function<void()> openGroupNotice;
    std::function<void(std::uint32_t, std::uint32_t)> openGroupMessages;
    // The notice records, when no notice waits.
    std::function<void()> openNoticeList;
    std::function<void(const char*)> openBroadcast;
    std::function<void(int, std::uint32_t, const char*)> openRequestNotice;
    std::function<void(const WaitingItem*)> openShortMessage;
    // Unread web messages, shown by the customer service page instead of the popup.
    std::function<void()> openWebMessages;
};

// What waits for the user in arrival order: texts from users whose chat window is not open, notices and group
// items. While anything waits, the blink timer (1004) blinks the tray icon, the notice button and the tree
// items of the senders; opening an item takes it out of the queue.
class CWaitingQueue final : public IWaitingItems {
public:
    explicit CWaitingQueue(WaitingQueueHooks hooks);

    void Queue(std::unique_ptr<WaitingItem> item) override;
    void Free();
    bool HasItems() const { return !m_list.Empty(); }
    WaitingItemList& Items() { return m_list.Items(); }
    const WaitingItem* Take(std::uint32_t uid, int mode) override { return m_list.Take(uid, mode); }
    const WaitingItem* TakeClusterMessage(std::uint32_t majorId, std::uint32_t minorId) override
    {
        return m_list.TakeClusterMessage(majorId, minorId);
    }
    // Also shows the presence in the tray once the queue is empty.
    void EndBlinkingWhenNothingWaits() override;
    // One tick of the blink timer.
    void OnBlinkTimer();
    // The tray's double click and the show hot keys: opens what waits first, or brings the main window
    // up.
    void OpenNext();
    // The first system notice, opened and taken out of the queue; the notice records when none waits.
    void OpenNextNotice();

private:
    void StopBlinking();
    // One blink of the tree items of the contacts and strangers whose texts wait: the first picture in
    // phase 1, none in phase 0. Opening a user's chat window gives the item its presence picture back.
    void BlinkContacts(int phase);
    void OpenText(std::uint32_t uid);

    WaitingQueueHooks m_hooks;
    CWaitingList m_list;
};
