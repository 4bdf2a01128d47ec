#include "DebugTrace.h"

#include "CopyData.h"
#include "CopyDataSender.h"
#include "GbkText.h"
#include "UserSettings.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

VOR_TRACE_CATEGORY(lcTrace, "vorlan.trace")

namespace {

QString ViewerTitle() { return QString::fromUtf8(kDebugWindowTitle); }

bool IsTraceCategory(const char* name)
{
    const std::size_t root = std::strlen(kTraceCategoryRoot);
    return name && std::strncmp(name, kTraceCategoryRoot, root) == 0 && (name[root] == '\0' || name[root] == '.');
}

// Whether the rules turn a trace category's debug lines on. The handler knows the category by its name
// only (the line may come from a library with copies of its own), so it keeps one category per name.
bool RulesWant(const char* name)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<QLoggingCategory>> known;
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(name);
    if (found == known.end()) {
        found = known.emplace(name, nullptr).first;
        found->second = std::make_unique<QLoggingCategory>(found->first.c_str(), QtInfoMsg);
    }
    return found->second->isDebugEnabled();
}

// How long the viewer has to take one line before the sender gives up on its connection.
constexpr int kViewerAnswerMs = 1000;

// Lines may come from any thread until the process ends, so the sender is never taken down.
CCopyDataSender& ViewerSender()
{
    static CCopyDataSender* const sender = new CCopyDataSender(ViewerTitle(), kViewerAnswerMs);
    return *sender;
}

void SendToViewer(const QString& message)
{
    // A line is "[code] text".
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\] (.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = line.match(message);
    const DWORD code = match.hasMatch() ? match.captured(1).toUInt() : 0;
    const std::string text = QStringToGbk(match.hasMatch() ? match.captured(2) : message);
    const std::size_t cut = GbkSafeLength(text.data(), text.size(), kMaxTraceBytes);
    // The tracing thread, often the window's, never waits for the viewer.
    ViewerSender().Post(code, QByteArray(text.data(), static_cast<qsizetype>(cut)));
}

std::atomic<QtMessageHandler> g_previous{nullptr};

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (IsTraceCategory(context.category)) {
        if (DebugViewerListening())
            SendToViewer(message);
        if (!RulesWant(context.category))
            return;
    }
    if (const QtMessageHandler previous = g_previous)
        previous(type, context, message);
}

__attribute__((format(printf, 3, 0))) void TraceFormatList(const QLoggingCategory& category, DWORD code,
                                                           const char* format, va_list args)
{
    char text[kMaxTraceBytes + 2];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length >= 0)
        TraceText(category, code, text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

// The program's own lines are written in UTF-8, outside texts come in GBK: a line that is valid UTF-8 is
// taken as such, any other as GBK. Either is cut at kMaxTraceBytes, never inside a character.
QString TraceLine(const char* text, std::size_t length)
{
    std::size_t cut = std::min<std::size_t>(length, kMaxTraceBytes);
    while (cut > 0 && cut < length && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString line = utf8(QByteArrayView(text, static_cast<qsizetype>(cut)));
    if (!utf8.hasError())
        return line;
    return GbkToQString(std::string_view(text, GbkSafeLength(text, length, kMaxTraceBytes)));
}

} // namespace

bool DebugViewerListening()
{
    return CopyDataWindowExists(ViewerTitle());
}

bool TraceWanted(const QLoggingCategory& category)
{
    return category.isDebugEnabled() || DebugViewerListening();
}

void TraceText(const QLoggingCategory& category, DWORD code, const char* text, std::size_t length)
{
    if (!text)
        return;
    const QString line = TraceLine(text, length);
    // Past the category's own switch: the handler decides where the line goes.
    QMessageLogger(nullptr, 0, nullptr, category.categoryName())
        .debug("[%lu] %s", static_cast<unsigned long>(code), line.toUtf8().constData());
}

void TraceFormat(const QLoggingCategory& category, DWORD code, const char* format, ...)
{
    if (!format || !TraceWanted(category))
        return;
    va_list args;
    va_start(args, format);
    TraceFormatList(category, code, format, args);
    va_end(args);
}

void TraceLogin(const QLoggingCategory& category, DWORD code, const char* text)
{
    TraceFormat(category, code, "login_uid=[%lu],%s", static_cast<unsigned long>(g_dwLoginUid), text ? text : "");
}

void DebugWindowTrace(DWORD code, const char* format, ...)
{
    if (!format || !TraceWanted(lcTrace()))
        return;
    va_list args;
    va_start(args, format);
    TraceFormatList(lcTrace(), code, format, args);
    va_end(args);
}

void InstallTraceHandler()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const QtMessageHandler current = qInstallMessageHandler(HandleMessage);
    if (current != HandleMessage)
        g_previous = current;
}
