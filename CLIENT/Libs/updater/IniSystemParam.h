/*
 * Gives derived settings classes typed access to one ini file, whose name is fixed at
 * construction. Callers see Load, Save and the file name; the key-by-key helpers are left to
 * derived classes.
 */
#pragma once

#include <cstdint>
#include <string>

namespace updater {

// Base of the settings objects: one ini file, read and written key by key.
class TIniSystemParam {
public:
    explicit TIniSystemParam(std::string fileName) : m_fileName(std::move(fileName)) {}
    virtual ~TIniSystemParam() = default;
    TIniSystemParam(const TIniSystemParam&) = delete;
    TIniSystemParam& operator=(const TIniSystemParam&) = delete;

    // The constructor does not call Load, so a derived object's values are read only once its user
    // asks for it.
    virtual void Load() {}
    virtual void Save() {}
    const std::string& FileName() const { return m_fileName; }

protected:
    std::string ReadString(const std::string& section, const char* key, const std::string& def) const;
    int32_t ReadInteger(const std::string& section, const char* key, int32_t def) const;
    bool ReadBool(const std::string& section, const char* key, bool def) const;
    // Const because only the file changes, not the object.
    bool WriteString(const std::string& section, const char* key, const std::string& value) const;
    bool WriteInteger(const std::string& section, const char* key, int32_t value) const;
    bool WriteBool(const std::string& section, const char* key, bool value) const;

private:
    std::string m_fileName;
};

} // namespace updater
