/*
 * Swaps files into a program folder in such a way that the swap can be undone. Placing a file
 * first moves what is in the way to the same relative path under a second folder and records a
 * step for it. RollBack undoes the recorded steps of the same object, while PutBack needs no
 * steps: it goes by the files it finds on disk, so a later process can call it.
 */
#include "FileSwitch.h"

#include "FileUtils.h"
#include "UpdaterLog.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace updater {

namespace {

// Deep enough for every file a swap sets aside.
constexpr int kPutBackDepth = 8;

// Works on the path text alone, so the file need not exist: "/app/bin/x" against "/app/" gives
// "bin/x".
std::string RelativeTo(const std::string& path, const std::string& folder)
{
    return fs::path(path).lexically_relative(ExcludeTrailingBackslash(folder)).string();
}

} // namespace

FileSwitch::FileSwitch(std::string mainFolder, std::string previousFolder)
    : m_mainFolder(std::move(mainFolder)), m_previousFolder(std::move(previousFolder))
{
}

bool FileSwitch::SetAside(const std::string& destination, const Mover& move)
{
    Step step{destination, {}, false};
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // something to set aside.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        // Joined as plain text, which relies on the closing '/' of the folder: "/app/bin/x"
        // becomes "/data/prev/bin/x" for the folders "/app/" and "/data/prev/".
        step.setAside = m_previousFolder + RelativeTo(destination, m_mainFolder);
        fs::create_directories(fs::path(step.setAside).parent_path(), ec);
        if (!move(destination, step.setAside))
            return false;
    }
    // Recorded even when nothing was there, because Place marks the last step and RollBack must
    // know which new files to remove. A failed move records nothing.
    m_steps.push_back(step);
    return true;
}

bool FileSwitch::Place(const std::string& source, const std::string& destination, bool keepSource)
{
    if (!SetAside(destination, Rename))
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(destination).parent_path(), ec);
    // The copy runs when the source must stay, and also as a second try when the move failed.
    const bool placed = (!keepSource && Rename(source, destination)) ||
                        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    if (placed && !keepSource)
        DeleteFileForce(source);
    // The step stays in the list when placing failed, so RollBack still returns the file that was
    // set aside for it.
    m_steps.back().placed = placed;
    return placed;
}

void FileSwitch::RollBack()
{
    std::error_code ec;
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
        if (step->placed)
            fs::remove(step->destination, ec);
        // An empty setAside means nothing was replaced. A failed return is logged and the
        // remaining steps still run.
        if (!step->setAside.empty() && fs::exists(fs::symlink_status(step->setAside, ec)) &&
            !Rename(step->setAside, step->destination))
            qCWarning(lcUpdater, "cannot put %s back", step->destination.c_str());
    }
    m_steps.clear();
}

void FileSwitch::PutBack(const std::string& previousFolder, const std::string& mainFolder)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(previousFolder, ec)))
        return;
    qCWarning(lcUpdater, "the last update never started; putting the files it replaced back first");
    std::vector<std::string> files;
    FindFilesRecursive(files, previousFolder, kPutBackDepth);
    // The list is complete before the first move, so the moves cannot disturb the directory walk.
    for (const std::string& file : files) {
        const fs::path destination = fs::path(mainFolder) / RelativeTo(file, previousFolder);
        // An error here is not looked at by itself; it shows when the Rename below fails.
        fs::create_directories(destination.parent_path(), ec);
        if (!Rename(file, destination.string()))
            qCWarning(lcUpdater, "cannot put %s back", destination.c_str());
    }
    DeleteFolderTree(previousFolder);
}

// The program folder and the data folder, which holds the set-aside files, may lie on two file
// systems: there a move is a copy, then the removal of the source.
bool FileSwitch::Rename(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    // Success and errors other than a crossing of file systems end here; the copy below is for
    // that one case.
    if (ec != std::errc::cross_device_link)
        return !ec;
    // The copy grows under a side name and is then renamed within one file system, so a
    // half-written file does not appear under the final name.
    const std::string part = to + ".part";
    if (fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec))
        fs::rename(part, to, ec);
    if (ec) {
        fs::remove(part, ec);
        return false;
    }
    fs::remove(from, ec);
    return !ec;
}

} // namespace updater
