/*
 * Checks how a machine's adapter address and disk serial are chosen and combined into a client id.
 * A small tree of files in a temporary folder replaces sysfs and the udev database, and TSysInfo
 * is given the two root paths. The tests add adapters and disks, then compare the chosen values or
 * the digest. The last test reads the real machine, so it can check only stability and length.
 */
#include "SysInfo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace updater;
namespace fs = std::filesystem;

namespace {

// A machine made of files: sysfs adapters and disks and the udev database.
class FakeMachine {
public:
    std::string Sys() const { return root.path().toStdString() + "/sys"; }
    std::string Udev() const { return root.path().toStdString() + "/udev"; }

    void Adapter(const std::string& name, const std::string& address, bool physical)
    {
        const fs::path dir = fs::path(Sys()) / "class" / "net" / name;
        fs::create_directories(dir);
        Write(dir / "address", address + "\n");
        // The presence of "device" is what marks an adapter as physical; lo and docker0 are set up
        // without it.
        if (physical)
            fs::create_directories(dir / "device");
    }
    void Disk(const std::string& name, const std::string& devnum, const std::string& sysfsSerial)
    {
        const fs::path dir = fs::path(Sys()) / "block" / name;
        fs::create_directories(dir / "device");
        Write(dir / "dev", devnum + "\n");
        if (!sysfsSerial.empty())
            Write(dir / "device" / "serial", sysfsSerial + "\n");
    }
    void UdevSerial(const std::string& devnum, const std::string& serial)
    {
        fs::create_directories(Udev());
        // The file is named "b" plus the device number, such as "b8:0", so it matches a disk only
        // through its "dev" file. The lines around the serial have to be skipped by the reader.
        Write(fs::path(Udev()) / ("b" + devnum), "S:disk/by-id/x\nE:ID_SERIAL_SHORT=" + serial + "\nG:systemd\n");
    }
    TSysInfo Info() const { return TSysInfo(Sys(), Udev()); }

private:
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    QTemporaryDir root;
};

TMD4Digest Md4(const std::string& text)
{
    TMD4Digest d{};
    MD4Text(text, d);
    return d;
}

} // namespace

TEST(SysInfo, EmptyMachineGetsTheDigestOfTheZeroAddress)
{
    FakeMachine machine;
    const TSysInfo info = machine.Info();
    EXPECT_EQ(info.GetMacAddress(), "00-00-00-00-00-00");
    EXPECT_EQ(info.GetDiskSerial(), "");
    TMD4Digest id{};
    info.ComputeClientId(id);
    // With no disk, the digest covers the zero address alone, so such a machine still gets an id.
    EXPECT_EQ(id, Md4("00-00-00-00-00-00"));
}

TEST(SysInfo, AdapterChoice)
{
    FakeMachine machine;
    machine.Adapter("lo", "00:00:00:00:00:00", false);
    machine.Adapter("docker0", "02:42:ac:11:00:01", false);
    machine.Adapter("wlp2s0", "aa:bb:cc:dd:ee:02", true);
    machine.Adapter("enp3s0", "00:1a:2b:3c:4d:5e", true);
    // Two physical adapters compete and enp3s0 wins, though it was added second. The address comes
    // back in upper case with dashes.
    EXPECT_EQ(machine.Info().GetMacAddress(), "00-1A-2B-3C-4D-5E");
}

TEST(SysInfo, DiskSerialFromUdevElseSysfsTrimmed)
{
    FakeMachine machine;
    machine.Disk("sdb", "8:16", "OTHER");
    machine.Disk("sda", "8:0", "  SYSFS123  ");
    machine.Disk("loop0", "7:0", "LOOP");
    // sda is preferred to sdb, and loop0 is passed over although it has a serial.
    EXPECT_EQ(machine.Info().GetDiskSerial(), "SYSFS123");
    // Uses the device number of sda. Once udev knows a serial it takes precedence over sysfs, and
    // its trailing blanks are cut as well.
    machine.UdevSerial("8:0", "WD-XYZ789   ");
    EXPECT_EQ(machine.Info().GetDiskSerial(), "WD-XYZ789");
}

TEST(SysInfo, IdIsDigestOfAddressAndSerialAndStable)
{
    FakeMachine machine;
    machine.Adapter("eth0", "00:11:22:33:44:55", true);
    machine.Disk("nvme0n1", "259:0", "S4EWNX0R123456   ");
    TMD4Digest first{};
    TMD4Digest second{};
    machine.Info().ComputeClientId(first);
    machine.Info().ComputeClientId(second);
    // Address and trimmed serial are joined without a separator before hashing.
    EXPECT_EQ(first, Md4("00-11-22-33-44-55S4EWNX0R123456"));
    EXPECT_EQ(first, second);
}

TEST(SysInfo, RealMachineGivesTheSameIdTwice)
{
    TMD4Digest first{};
    TMD4Digest second{};
    TSysInfo().ComputeClientId(first);
    TSysInfo().ComputeClientId(second);
    EXPECT_EQ(first, second);
    // Six pairs of digits and five dashes make 17; the zero address used when no adapter is found
    // has the same length.
    EXPECT_EQ(TSysInfo().GetMacAddress().size(), 17u);
}
