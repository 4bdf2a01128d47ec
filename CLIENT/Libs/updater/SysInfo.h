#pragma once

#include "MD4.h"

#include <string>

namespace updater {

// The machine's client id: MD4 of the network adapter's hardware address text followed by the first
// disk's serial number. Both are read without privileges: the adapters from sysfs, the serial from the
// udev database (falling back to sysfs). The roots are parameters so that tests can build a machine.
class TSysInfo {
public:
    explicit TSysInfo(std::string sysRoot = "/sys", std::string udevDataRoot = "/run/udev/data");

    // "XX-XX-XX-XX-XX-XX" in upper-case hex of the first physical adapter by name;
    // "00-00-00-00-00-00" when there is none.
    std::string GetMacAddress() const;
    // Serial of the first disk by name, blanks around it removed; empty when it cannot be read.
    std::string GetDiskSerial() const;
    void ComputeClientId(TMD4Digest& id) const;

private:
    std::string m_sysRoot;
    std::string m_udevRoot;
};

} // namespace updater
