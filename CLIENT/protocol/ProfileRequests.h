#pragma once

#include <cstdint>

// The own profile ("MOD"), the registration of a new user ("REG") and the update check ("UDT"). Each
// sends on the main connection and returns 1 when bytes were written, 0 otherwise.

// The profile as the profile pages and the registration wizard hold it. Null texts are sent empty.
struct ProfileValues {
    const char* nick = nullptr;
    const char* password = nullptr;
    std::int32_t portrait = 0;
    std::int32_t gender = 0;
    const char* birth = nullptr;
    std::int32_t country = 0;
    std::int32_t province = 0;
    const char* city = nullptr;
    const char* intro = nullptr;
    const char* name = nullptr;
    const char* zip = nullptr;
    std::int32_t blood = 0;
    std::int32_t constell = 0;
    std::int32_t marry = 0;
    std::int32_t profes = 0;
    const char* address = nullptr;
    const char* homepage = nullptr;
    const char* email = nullptr;
    const char* mobile = nullptr;
    const char* phone = nullptr;
    // The two privacy codes; the registration does not send them.
    std::int32_t infosec = 0;
    std::int32_t netsec = 0;
};

// tid "mod_%08d" with uid; a field that does not go in sends nothing.
int SendModifyProfile(std::uint32_t uid, const ProfileValues& profile);
// tid "reg_tid", then "swhid" from the server's first registration answer; a field that does not go in
// is left out.
int SendRegister(const ProfileValues& profile, const char* swhid);
int SendUpdateRequest(const char* product);
