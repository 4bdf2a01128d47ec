/*
 * Registers the running program to start with the desktop session by writing or removing one
 * autostart file per value name. AutoStartEntryPath checks the name and builds the path that
 * SetAutoStart and IsAutoStartSet both use. The query is not read-only: when it finds a usable
 * entry, it calls SetAutoStart to write the file again.
 */
#include "AutoStart.h"

#include "AppFolder.h"
#include "ProfileFile.h"

#include <QtGlobal>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char kSection[] = "Desktop Entry";

std::string ProgramPath()
{
    // The kernel's link names the running executable whatever the working directory or argv[0]; a
    // read error becomes an empty path.
    std::error_code ec;
    const fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

// The Exec value's quoting: the path in double quotes, with '"', '`', '$' and '\' escaped.
std::string QuoteForExec(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        // A path /opt/a$b comes out as "/opt/a\$b", quotes included.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string AutoStartEntryPath(const char* valueName)
{
    // A slash would let the name lead out of the autostart folder, and "." and ".." are no file
    // names of their own.
    if (!valueName || !*valueName || std::strchr(valueName, '/') || std::strcmp(valueName, ".") == 0 ||
        std::strcmp(valueName, "..") == 0)
        return {};
    return GetUserConfigFolder() + "autostart/" + valueName + ".desktop";
}

bool SetAutoStart(const char* valueName, int on)
{
    const std::string entry = AutoStartEntryPath(valueName);
    if (entry.empty())
        return false;
    std::error_code ec;
    if (on != 1) {
        // The error code is ignored, so removing an entry that does not exist also succeeds.
        fs::remove(entry, ec);
        return true;
    }
    const std::string program = ProgramPath();
    if (program.empty())
        return false;
    fs::create_directories(fs::path(entry).parent_path(), ec);
    CProfileFile file;
    file.SetText("");
    const bool ok = file.Set(kSection, "Type", "Application") && file.Set(kSection, "Name", valueName) &&
        file.Set(kSection, "Exec", QuoteForExec(program)) && file.Set(kSection, "X-GNOME-Autostart-enabled", "true");
    // A failed write shows only in the log; the return value stays true.
    if (!ok || !file.Save(entry))
        qWarning("autostart: cannot write %s", entry.c_str());
    return true;
}

bool IsAutoStartSet(const char* valueName)
{
    const std::string entry = AutoStartEntryPath(valueName);
    CProfileFile file;
    if (entry.empty() || !fs::exists(entry) || !file.Load(entry))
        return false;
    const auto exec = file.Get(kSection, "Exec");
    // A missing Exec value and one of five characters or fewer both count as not registered, and
    // the file is left as it is.
    if (!exec || exec->size() <= 5)
        return false;
    SetAutoStart(valueName, 1);
    return true;
}
