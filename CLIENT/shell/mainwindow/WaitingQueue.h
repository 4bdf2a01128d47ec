#pragma once

#include "WaitingItems.h"
#include "WaitingList.h"

#include <cstdint>
#include <memory>

class CMainDlg;

// What waits for the user in arrival order: texts from users whose chat window is not open, notices and group
// items. While anything waits, the blink timer (1004) blinks the tray icon, the notice button and the tree
// items of the senders; opening an item takes it out of the queue.
class CWaitingQueue final : public IWaitingItems {
public:
    explicit CWaitingQueue(CMainDlg& main);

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
    void LightNoticeButton(bool lit);
    // One blink of the tree items of the contacts and strangers whose texts wait: the first picture in
    // phase 1, none in phase 0. Opening a user's chat window gives the item its presence picture back.
    void BlinkContacts(int phase);
    void OpenText(std::uint32_t uid);

    CMainDlg& m_main;
    CWaitingList m_list;
};
