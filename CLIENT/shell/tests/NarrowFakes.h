#pragma once

#include "MainWindowEffects.h"
#include "MessageWindows.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QObject>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Stand-ins for the narrow interfaces of the main window, for the controllers tested without it.
namespace narrowfakes {

// Each range counts from a base of its own, so a key tells the range it came from.
class FakeMessageWindows : public IMessageWindows {
public:
    static constexpr std::array<std::uint32_t, 4> kBases{1000, 2000, 3000, 4000};

    std::uint32_t TakeMessageKey(MessageKeyRange range) override { return next[static_cast<std::size_t>(range)]++; }
    void ListMessageWindow(std::uint32_t key, QWidget& window) override { listed.emplace_back(key, &window); }
    void ForgetSideWindow(std::uint32_t key) override { forgotten.push_back(key); }
    QObject* MessageListHolder() override { return holder.get(); }

    std::array<std::uint32_t, 4> next = kBases;
    std::vector<std::pair<std::uint32_t, QWidget*>> listed;
    std::vector<std::uint32_t> forgotten;
    // Reset, it stands for the main window gone.
    std::unique_ptr<QObject> holder = std::make_unique<QObject>();
};

class FakeWaitingItems : public IWaitingItems {
public:
    void Queue(std::unique_ptr<WaitingItem> item) override { items.push_back(std::move(item)); }
    const WaitingItem* Take(std::uint32_t, int) override { return nullptr; }
    const WaitingItem* TakeClusterMessage(std::uint32_t, std::uint32_t) override { return nullptr; }
    void EndBlinkingWhenNothingWaits() override {}

    std::vector<std::unique_ptr<WaitingItem>> items;
};

// Every call in order: "hide", or "show" with its content kept.
class RecordingPopup : public INotifyPopup {
public:
    void Hide() override { calls.emplace_back("hide"); }
    void Show(const PopupContent& content, bool activate) override
    {
        calls.emplace_back(activate ? "show activated" : "show");
        shown.push_back(content);
    }

    std::vector<std::string> calls;
    std::vector<PopupContent> shown;
};

} // namespace narrowfakes
