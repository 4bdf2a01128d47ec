#pragma once

#include "WhiteBoardApi.h"

#include <QPointer>

#include <map>

class WhiteBoardView;

// The library's boards by handle. A board belongs to its parent window: when the parent goes first, the
// handle stays known but every call on it does nothing.
class WhiteBoardLibrary final : public IWhiteBoard {
public:
    void Attach(std::uint32_t handle, IWhiteBoardSink* sink) override;
    std::uint32_t Create(HWND parent, WbRect rect) override;
    void Feed(std::uint32_t handle, const std::uint8_t* data, std::uint32_t length) override;
    void Resize(std::uint32_t handle, WbRect rect) override;
    void Destroy(std::uint32_t handle) override;
    void ReportOwnDrawing(std::uint32_t handle, IWhiteBoardSink* sink) override;

    // The board of a handle, for tests; null when it is gone.
    WhiteBoardView* Board(std::uint32_t handle) const;

private:
    struct Entry {
        QPointer<WhiteBoardView> view;
        IWhiteBoardSink* sink = nullptr;
    };

    Entry* Find(std::uint32_t handle);

    std::map<std::uint32_t, Entry> m_boards;
    std::uint32_t m_nextHandle = 1;
};

// The one object GetWBInterface hands out.
WhiteBoardLibrary& TheWhiteBoardLibrary();
