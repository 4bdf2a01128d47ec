#pragma once

#include <cstdint>
#include <list>
#include <memory>

// One item waiting for the user: a text from a user whose chat window is not open, a notice or a
// group item. Producers fill the fields they use and leave the others zero.
struct WaitingItem {
    std::uint32_t kind = 0;
    std::uint32_t reserved = 0;
    std::uint32_t uid = 0;
    std::uint32_t value = 0;
    std::uint32_t groupMajor = 0;
    std::uint32_t groupMinor = 0;
    char firstText[65] = {};
    char secondText[21] = {};
    char text[10239] = {};
    char thirdText[21] = {};
};

// Kinds of waiting items.
constexpr std::uint32_t WAITING_KIND_USER_TEXT = 0;
constexpr std::uint32_t WAITING_KIND_REQUEST_ACCEPTED = 2;
constexpr std::uint32_t WAITING_KIND_AUTH_ASKED = 3;
constexpr std::uint32_t WAITING_KIND_REQUEST_REFUSED = 4;
constexpr std::uint32_t WAITING_KIND_ADDED_BY = 5;
constexpr std::uint32_t WAITING_KIND_BROADCAST = 9;
constexpr std::uint32_t WAITING_KIND_ADS = 10;
constexpr std::uint32_t WAITING_KIND_SMS = 11;
constexpr std::uint32_t WAITING_KIND_WEB_MESSAGES = 12;
constexpr std::uint32_t WAITING_KIND_GROUP_NOTICE_FIRST = 13;
constexpr std::uint32_t WAITING_KIND_GROUP_NOTICE_LAST = 20;
constexpr std::uint32_t WAITING_KIND_GROUP_MESSAGE = 21;

// The queue in arrival order; it owns its items.
using WaitingItemList = std::list<std::unique_ptr<WaitingItem>>;

// Whether an item makes the tray blink by its kind alone: system senders and the notice kinds.
bool WaitingItemBlinksByKind(const WaitingItem& item);

// How a waiting item is opened: the sender's chat window, the notice viewers, the group windows.
enum class WaitingClass { UserText, SystemNotice, GroupNotice, GroupMessage };
WaitingClass WaitingClassOf(const WaitingItem& item);
