#pragma once

#include <cstdint>
#include <functional>

struct UserRecord;

// What a friend notice asks of the windows around it. A hook left empty finds nobody and sends nothing.
struct FriendNoticeHooks {
    // The user among the contacts, else null.
    std::function<const UserRecord*(std::uint32_t)> findContact;
    // The user among the strangers, else null.
    std::function<const UserRecord*(std::uint32_t)> findStranger;
    std::function<void(const UserRecord&)> openDetails;
    // The contact handshake's requests, each 1 when it went out.
    std::function<int(std::uint32_t uid, const char* item, const char* result)> sendAuthAnswer;
    std::function<int(std::uint32_t uid, int kind)> addContact;
    std::function<int(std::uint32_t uid, const char* text)> sendVerification;
    // The notice closed: it leaves the list of notice windows.
    std::function<void(std::uint32_t)> forget;
};
