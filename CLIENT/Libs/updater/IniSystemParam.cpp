/*
 * Reads and writes typed values of one ini file through the private-profile calls, each of which
 * gets the file name anew. Booleans are read as integers, while integers and booleans are both
 * written as strings, so WriteString is the one place where a failed write is logged.
 */
#include "IniSystemParam.h"

#include "PrivateProfile.h"
#include "UpdaterLog.h"

#include <vector>

namespace updater {

std::string TIniSystemParam::ReadString(const std::string& section, const char* key, const std::string& def) const
{
    std::vector<char> buffer(4096);
    const DWORD n = GetPrivateProfileString(section.c_str(), key, def.c_str(), buffer.data(),
                                            static_cast<DWORD>(buffer.size()), m_fileName.c_str());
    // The returned count sets the length, so the result does not depend on a terminator in the
    // buffer.
    return std::string(buffer.data(), n);
}

int32_t TIniSystemParam::ReadInteger(const std::string& section, const char* key, int32_t def) const
{
    return static_cast<int32_t>(GetPrivateProfileInt(section.c_str(), key, def, m_fileName.c_str()));
}

bool TIniSystemParam::ReadBool(const std::string& section, const char* key, bool def) const
{
    // The default travels as 1 or 0, and a stored 2 reads as true just like 1.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniSystemParam::WriteString(const std::string& section, const char* key, const std::string& value) const
{
    if (WritePrivateProfileString(section.c_str(), key, value.c_str(), m_fileName.c_str()))
        return true;
    qCWarning(lcUpdater) << "cannot write" << section.c_str() << key << "to the settings file";
    return false;
}

bool TIniSystemParam::WriteInteger(const std::string& section, const char* key, int32_t value) const
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniSystemParam::WriteBool(const std::string& section, const char* key, bool value) const
{
    return WriteString(section, key, value ? "1" : "0");
}

} // namespace updater
