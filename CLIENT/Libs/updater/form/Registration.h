#pragma once

#include <string>
#include <vector>

namespace updater {

// What the new-user form sends (texts GBK, choices as item indexes).
struct TRegistrationData {
    int portrait = 0;
    std::string nickName;
    int sex = 0;
    std::string birthMonth;
    std::string birthDay;
    int country = 0;
    int province = 0;
    std::string city;
    std::string email;
    std::string mobile;
    std::string phone;
    std::string address;
    std::string homePage;
    int visibility = 0;
    int profession = 0;
    int bloodType = 0;
    int marriage = 0;
    int constellation = 0;
    std::string introduction;
    std::string password;
    int addPolicy = 0;

    ~TRegistrationData();
};

// The registration request: the command and twenty tagged fields.
std::string BuildRegisterRequest(const TRegistrationData& data);

struct TRegistrationAnswer {
    enum class Kind { Success, EmailTaken, Suspended, Failed };
    Kind kind = Kind::Failed;
    std::string number;
};

// The answer as the data module's RequestFields gives it: the first four bytes, then the fields.
TRegistrationAnswer ReadRegistrationAnswer(std::vector<std::string> list);

// "0", "-41" for a malformed address, "-42" for one over 100 characters.
std::string CheckEmail(const std::string& email);

// Overwrites a text that held a secret before it is released.
void WipeText(std::string& text);

} // namespace updater
