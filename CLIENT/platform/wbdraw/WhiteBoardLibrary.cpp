/*
 * Keeps the boards by handle and passes calls from the page to the right canvas. Create hangs a
 * view under the parent window and gives its canvas a callback that leads back through m_boards to
 * the sink set by Attach. Feed goes the other way, decoding bytes and applying them to the canvas.
 * Views are owned by their parent windows, so each entry holds a QPointer that turns null when the
 * window deletes the view.
 */
#include "WhiteBoardLibrary.h"

#include "WhiteBoardCanvas.h"
#include "WhiteBoardLog.h"
#include "WhiteBoardView.h"
#include "WindowTable.h"

Q_LOGGING_CATEGORY(lcWhiteBoard, "vorlan.platform.whiteboard")

namespace {

QRect ToQRect(const WbRect& rect)
{
    // QRect's corner is inclusive while WbRect's right and bottom are not: {0, 0, 318, 238}
    // becomes 318 by 238.
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

} // namespace

WhiteBoardLibrary& TheWhiteBoardLibrary()
{
    static WhiteBoardLibrary library;
    return library;
}

WhiteBoardLibrary::Entry* WhiteBoardLibrary::Find(std::uint32_t handle)
{
    const auto found = m_boards.find(handle);
    if (found == m_boards.end() || !found->second.view) {
        qCWarning(lcWhiteBoard) << "no whiteboard with handle" << handle;
        return nullptr;
    }
    return &found->second;
}

WhiteBoardView* WhiteBoardLibrary::Board(std::uint32_t handle) const
{
    const auto found = m_boards.find(handle);
    return found == m_boards.end() ? nullptr : found->second.view.data();
}

void WhiteBoardLibrary::Attach(std::uint32_t handle, IWhiteBoardSink* sink)
{
    // The sink is not owned and must stay alive while attached; a null sink stops the reports.
    if (Entry* entry = Find(handle))
        entry->sink = sink;
}

std::uint32_t WhiteBoardLibrary::Create(HWND parent, WbRect rect)
{
    auto* window = qobject_cast<QWidget*>(WindowObject(parent));
    if (!window) {
        qCWarning(lcWhiteBoard) << "whiteboard parent" << parent << "is not a live window";
        return 0;
    }
    const std::uint32_t handle = m_nextHandle++;
    auto* view = new WhiteBoardView(window);
    view->setGeometry(ToQRect(rect));
    // The entry is looked up on each report, so a sink attached later, or replaced, takes effect
    // without touching the canvas.
    view->Canvas().SetReport([this, handle](const std::vector<std::uint8_t>& bytes) {
        const auto found = m_boards.find(handle);
        if (found != m_boards.end() && found->second.sink)
            found->second.sink->OnData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    });
    view->show();
    m_boards[handle] = Entry{view, nullptr};
    return handle;
}

void WhiteBoardLibrary::Feed(std::uint32_t handle, const std::uint8_t* data, std::uint32_t length)
{
    Entry* entry = Find(handle);
    if (!entry)
        return;
    const std::optional<wbdraw::WbMessage> message = wbdraw::DecodeWbMessage(data, length);
    if (!message) {
        qCWarning(lcWhiteBoard) << "malformed whiteboard message of" << length << "bytes refused";
        return;
    }
    entry->view->Canvas().Apply(*message);
}

void WhiteBoardLibrary::Resize(std::uint32_t handle, WbRect rect)
{
    if (Entry* entry = Find(handle))
        entry->view->setGeometry(ToQRect(rect));
}

void WhiteBoardLibrary::Destroy(std::uint32_t handle)
{
    // Searches directly rather than through Find, so an entry whose view is already gone is still
    // erased, and a repeated Destroy is a silent no-op.
    const auto found = m_boards.find(handle);
    if (found == m_boards.end())
        return;
    // The board is a child of the page: deleting it here takes it out of its parent at once.
    delete found->second.view.data();
    m_boards.erase(found);
}

void WhiteBoardLibrary::ReportOwnDrawing(std::uint32_t handle, IWhiteBoardSink* sink)
{
    Entry* entry = Find(handle);
    if (!entry || !sink)
        return;
    // Goes to the sink passed in, not the attached one, so the members already present are not
    // sent the strokes again.
    for (const std::vector<std::uint8_t>& message : entry->view->Canvas().OwnDrawing())
        sink->OnData(message.data(), static_cast<std::uint32_t>(message.size()));
}
