/*
 * Searches the links one by one in arrival order, so the first match wins when several fit.
 * Returned records stay owned by the table; null means no match.
 */
#include "WebLinkTable.h"

#include <QByteArray>

#include <cstring>

const WebLinkRecord* WebLinkTable::Find(std::string_view type, int number) const
{
    for (const auto& record : Entries()) {
        if (type == record->kind && record->number == number)
            return record.get();
    }
    return nullptr;
}

const WebLinkRecord* WebLinkTable::FindByTab(int tabIndex) const
{
    for (const auto& record : Entries()) {
        if (record->tabIndex == tabIndex && std::string_view(record->kind) == "channel")
            return record.get();
    }
    return nullptr;
}

const WebLinkRecord* WebLinkTable::FindFirst(std::string_view type) const
{
    for (const auto& record : Entries()) {
        if (type == record->kind)
            return record.get();
    }
    return nullptr;
}

bool IsUsableLinkAddress(const char* address)
{
    if (!address || std::strlen(address) < 3)
        return false;
    const QByteArray lower = QByteArray(address).toLower();
    if (lower == "null")
        return false;
    return lower.startsWith("http://") || lower.startsWith("https://");
}
