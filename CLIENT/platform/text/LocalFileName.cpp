/*
 * Thin forwards to the exact GBK converters, so a name that does not convert yields false and
 * leaves the output string untouched.
 */
#include "LocalFileName.h"

#include "GbkText.h"

bool LocalPathOf(std::string_view gbk, std::string& local)
{
    return GbkToUtf8Exact(gbk, local);
}

bool GbkNameOf(std::string_view local, std::string& gbk)
{
    return Utf8ToGbkExact(local, gbk);
}

bool GbkNameOf(const QString& local, std::string& gbk)
{
    const QByteArray utf8 = local.toUtf8();
    return GbkNameOf(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), gbk);
}
