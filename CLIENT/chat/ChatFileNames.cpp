#include "ChatFileNames.h"

#include "TextHelpers.h"
#include "GbkText.h"

#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

std::string MakeSafeFileName(const char* name)
{
    const QString suffix = QFileInfo(GbkToQString(name ? name : "")).suffix().toLower();
    const std::initializer_list<const char*> runnable = {"exe", "com", "html", "htm", "bat"};
    if (std::none_of(runnable.begin(), runnable.end(), [&](const char* one) { return suffix == QString::fromUtf8(one); }))
        return name ? name : "";
    return std::string(name) + Utf8ToGbk(".重命名");
}

std::string SizeText(std::int64_t size)
{
    char text[32] = {};
    FormatByteSize(size, text, sizeof text);
    return text;
}
