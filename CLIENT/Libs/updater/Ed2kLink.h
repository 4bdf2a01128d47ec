#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The parts of an "ed2k://|kind|name-in-base64|size|hash|..." link.
class TEd2kFileLink {
public:
    static constexpr uint8_t kUnknown = 0;
    static constexpr uint8_t kFile = 1;
    static constexpr uint8_t kPlay = 2;

    // text: the link without its first eight characters. An empty text raises std::invalid_argument.
    explicit TEd2kFileLink(std::string_view text);

    uint8_t Kind() const { return m_kind; }
    // The decoded name, reduced to a bare file name (a link may come from anywhere).
    const std::string& Name() const { return m_name; }
    int64_t Size() const { return m_size; }
    const std::string& Hash() const { return m_hash; }
    const std::vector<std::string>& Sources() const { return m_sources; }

private:
    uint8_t m_kind = kUnknown;
    std::string m_name;
    int64_t m_size = 0;
    std::string m_hash;
    std::vector<std::string> m_sources;
};

class TEd2kLinkManager {
public:
    // Null unless the link begins with "ed2k://" (any case) and has a body after its separator.
    static std::unique_ptr<TEd2kFileLink> ParseLink(std::string_view link);
};

} // namespace updater
