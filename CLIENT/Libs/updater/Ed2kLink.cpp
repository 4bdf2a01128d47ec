#include "Ed2kLink.h"

#include "Base64.h"
#include "GbkText.h"
#include "PathCase.h"
#include "UpdaterLog.h"

#include <charconv>

namespace updater {
namespace {

std::string_view NextField(std::string_view& rest)
{
    const size_t bar = rest.find('|');
    const std::string_view field = rest.substr(0, bar);
    // After the last field rest becomes empty, so further calls give empty fields.
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    return field;
}

int64_t ParseSize(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole field: "12x", an empty field or an overflow gives 0.
    if (error != std::errc{} || end != text.data() + text.size() || value < 0)
        return 0;
    return value;
}

} // namespace

TEd2kFileLink::TEd2kFileLink(std::string_view text)
{
    if (text.empty())
        throw std::invalid_argument("地址不错误！");
    std::string_view rest = text;
    const std::string kind = LowerAscii(NextField(rest));
    if (kind == "file")
        m_kind = kFile;
    else if (kind == "play")
        m_kind = kPlay;
    if (m_kind == kUnknown)
        return;
    m_name = SafePeerFileName(Base64Decode(NextField(rest)));
    m_size = ParseSize(NextField(rest));
    m_hash = std::string(NextField(rest));
}

std::unique_ptr<TEd2kFileLink> TEd2kLinkManager::ParseLink(std::string_view link)
{
    constexpr size_t kPrefix = 8;
    if (LowerAscii(link.substr(0, 7)) != "ed2k://")
        return nullptr;
    if (link.size() <= kPrefix) {
        qCWarning(lcUpdater, "ed2k link without a body refused");
        return nullptr;
    }
    return std::make_unique<TEd2kFileLink>(link.substr(kPrefix));
}

} // namespace updater
