/*
 * Derives a client id from hardware facts that Linux publishes as small text files.
 * ComputeClientId joins two texts, the address of the first usable adapter and the serial of the
 * first disk, and hashes the result. Both lookups walk a sorted directory listing, so the choice
 * does not depend on the order in which the directory is enumerated. Failed reads become empty
 * strings, which the lookups skip or turn into their fallback results.
 */
#include "SysInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

namespace updater {

namespace fs = std::filesystem;

namespace {

std::string Trim(std::string text)
{
    // Control characters count as blank too; the unsigned parameter keeps bytes from 0x80 up from
    // comparing as negative and being stripped.
    const auto blank = [](unsigned char c) { return c <= ' '; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

std::string ReadFirstLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    return line;
}

std::vector<std::string> SortedEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of being thrown, so an unreadable folder gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The order is by bytes: eth10 comes before eth2.
    std::sort(names.begin(), names.end());
    return names;
}

// "aa:bb:cc:dd:ee:ff" to "AA-BB-CC-DD-EE-FF"; empty for anything else or an all-zero address.
std::string FormatHardwareAddress(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.size() != 17 || t == "00:00:00:00:00:00")
        return {};
    // The dashes are in place from the start; the loop checks for colons at indexes 2, 5, 8, 11
    // and 14 and fills in the digits between them.
    std::string out(17, '-');
    for (size_t i = 0; i < 17; ++i) {
        if (i % 3 == 2) {
            if (t[i] != ':')
                return {};
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(t[i])))
            return {};
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    }
    return out;
}

bool IsDiskName(const std::string& name)
{
    static const char* const kPrefixes[] = { "sd", "nvme", "vd", "hd", "xvd", "mmcblk" };
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* p) { return name.rfind(p, 0) == 0; });
}

} // namespace

TSysInfo::TSysInfo(std::string sysRoot, std::string udevDataRoot)
    : m_sysRoot(std::move(sysRoot)), m_udevRoot(std::move(udevDataRoot))
{
}

std::string TSysInfo::GetMacAddress() const
{
    const fs::path net = fs::path(m_sysRoot) / "class" / "net";
    for (const std::string& name : SortedEntries(net)) {
        std::error_code ec;
        // Only adapters backed by a device: not loopback, bridges, tunnels or other virtual links.
        if (!fs::exists(net / name / "device", ec))
            continue;
        const std::string formatted = FormatHardwareAddress(ReadFirstLine(net / name / "address"));
        if (!formatted.empty())
            return formatted;
    }
    return "00-00-00-00-00-00";
}

std::string TSysInfo::GetDiskSerial() const
{
    const fs::path block = fs::path(m_sysRoot) / "block";
    for (const std::string& name : SortedEntries(block)) {
        if (!IsDiskName(name))
            continue;
        const std::string devnum = Trim(ReadFirstLine(block / name / "dev"));
        if (!devnum.empty()) {
            // The udev record of a block device is named b plus major:minor, so 8:0 is looked up
            // as b8:0.
            std::ifstream udev(fs::path(m_udevRoot) / ("b" + devnum));
            for (std::string line; std::getline(udev, line);) {
                // The prefix is 18 characters long, hence the substr below; a match ends the
                // search even when its value is blank.
                if (line.rfind("E:ID_SERIAL_SHORT=", 0) == 0)
                    return Trim(line.substr(18));
            }
        }
        const std::string serial = Trim(ReadFirstLine(block / name / "device" / "serial"));
        if (!serial.empty())
            return serial;
        // Only the first matching disk counts; moving on to another would tie the id to a
        // different drive.
        return {};
    }
    return {};
}

void TSysInfo::ComputeClientId(TMD4Digest& id) const
{
    MD4Text(GetMacAddress() + GetDiskSerial(), id);
}

} // namespace updater
