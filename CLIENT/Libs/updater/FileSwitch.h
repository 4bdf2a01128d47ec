#pragma once

#include <functional>
#include <string>
#include <vector>

namespace updater {

// Places files in the program folder and keeps every file it replaces in a folder of its own (the same
// relative path below it), so that a switch can be undone as a whole, now or at a later start.
class FileSwitch {
public:
    using Mover = std::function<bool(const std::string& from, const std::string& to)>;

    // Both folders end in '/'.
    FileSwitch(std::string mainFolder, std::string previousFolder);

    // Moves what lies at destination into the previous folder with move; nothing to do when nothing lies
    // there. False when it could not be moved.
    bool SetAside(const std::string& destination, const Mover& move);
    // Puts source at destination (setting aside what is there), copying it when keepSource is set, else
    // moving it.
    bool Place(const std::string& source, const std::string& destination, bool keepSource);
    // Takes the placed files away and puts the set-aside ones back, last step first.
    void RollBack();

    // A switch that was never finished: everything in previousFolder goes back to its place in mainFolder,
    // and the previous folder goes.
    static void PutBack(const std::string& previousFolder, const std::string& mainFolder);

    // Moves a file, across file systems too.
    static bool Rename(const std::string& from, const std::string& to);

private:
    struct Step {
        std::string destination;
        std::string setAside; // where the replaced file waits; empty when nothing was replaced
        bool placed;
    };

    std::string m_mainFolder;
    std::string m_previousFolder;
    std::vector<Step> m_steps;
};

} // namespace updater
