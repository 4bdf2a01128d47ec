#include "AppFolder.h"

#include "PathCase.h"

#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Programs and shared libraries stay beside the program; everything else is data.
bool IsProgramFile(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".so") || name.find(".so.") != std::string::npos)
        return true;
    const auto perms = entry.status().permissions();
    return (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

bool CopyData(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_symlink(ec))
            continue;
        if (entry.is_directory(ec)) {
            if (!fs::create_directory(target, ec) || !CopyData(entry.path(), target))
                return false;
        } else if (entry.is_regular_file(ec) && !IsProgramFile(entry)) {
            if (!fs::copy_file(entry.path(), target, ec))
                return false;
        }
    }
    return !ec;
}

std::string DataHome()
{
    const std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return xdg;
    const std::string home = Env("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

AppFolderPlaces ProcessPlaces()
{
    AppFolderPlaces places;
    places.home = Env("VORLAN_HOME");
    places.programFolder = GetProgramFolder();
    places.programFolderWritable = ::access(places.programFolder.c_str(), W_OK) == 0;
    places.dataHome = DataHome();
    return places;
}

} // namespace

bool SeedAppFolder(const std::string& programFolder, const std::string& target)
{
    const fs::path final = WithoutSlash(target);
    std::error_code ec;
    fs::create_directories(final.parent_path(), ec);
    std::string temp = final.string() + ".seed-XXXXXX";
    if (!::mkdtemp(temp.data())) {
        qWarning("app folder: cannot create a folder beside %s", final.c_str());
        return false;
    }
    const bool copied = CopyData(programFolder, temp);
    if (copied && fs::is_directory(final, ec)) {
        fs::remove_all(temp, ec); // another start seeded it first
        return true;
    }
    if (!copied || (fs::rename(temp, final, ec), ec)) {
        qWarning("app folder: cannot seed %s from %s", final.c_str(), programFolder.c_str());
        fs::remove_all(temp, ec);
        return false;
    }
    return true;
}

std::string ChooseAppFolder(const AppFolderPlaces& places)
{
    std::error_code ec;
    if (!places.home.empty()) {
        const fs::path home = fs::absolute(places.home, ec);
        fs::create_directories(home, ec);
        return WithSlash(home.string());
    }
    if (places.programFolderWritable)
        return WithSlash(places.programFolder);
    const std::string own = WithSlash(places.dataHome) + "vorlan";
    if (!fs::is_directory(own, ec))
        SeedAppFolder(places.programFolder, own);
    return WithSlash(own);
}

std::string GetUserConfigFolder()
{
    const std::string home = Env("VORLAN_HOME");
    if (!home.empty())
        return WithSlash(fs::absolute(home).string()) + "config/";
    const std::string config = Env("XDG_CONFIG_HOME");
    if (!config.empty())
        return WithSlash(config);
    return WithSlash(Env("HOME")) + ".config/";
}

std::string GetProgramFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return WithSlash(exe.parent_path().string());
}

std::string GetAppFolder()
{
    const std::string home = Env("VORLAN_HOME");
    if (!home.empty())
        return ChooseAppFolder(AppFolderPlaces{ home, {}, false, {} });
    // The program's place does not change while it runs; look and seed once.
    static const std::string folder = ChooseAppFolder(ProcessPlaces());
    return folder;
}

std::string GetAppPath(std::string_view relative)
{
    return ResolvePathCase(GetAppFolder(), relative);
}
