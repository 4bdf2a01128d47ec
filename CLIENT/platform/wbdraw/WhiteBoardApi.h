#pragma once

#include "WinTypes.h"

#include <cstdint>

// What a page sees of the whiteboard library, loaded at run time by file name. Every call is made on the
// user-interface thread.

struct WbRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Receives the local user's drawing, one message per call, to be sent to the other members.
class IWhiteBoardSink {
public:
    virtual void OnData(const std::uint8_t* data, std::uint32_t length) = 0;

protected:
    ~IWhiteBoardSink() = default;
};

class IWhiteBoard {
public:
    virtual void Attach(std::uint32_t handle, IWhiteBoardSink* sink) = 0;
    // A board as a child of the registered window parent; 0 when the parent is gone.
    virtual std::uint32_t Create(HWND parent, WbRect rect) = 0;
    // Draws a message that another member's board reported; a malformed one is refused and logged.
    virtual void Feed(std::uint32_t handle, const std::uint8_t* data, std::uint32_t length) = 0;
    virtual void Resize(std::uint32_t handle, WbRect rect) = 0;
    virtual void Destroy(std::uint32_t handle) = 0;
    // Hands sink, one message per call as OnData does, what the local user drew that the board still shows
    // (since it was last cleared): what a member who comes later needs to see it. After the five above, whose
    // order the pages rely on.
    virtual void ReportOwnDrawing(std::uint32_t handle, IWhiteBoardSink* sink) = 0;

protected:
    ~IWhiteBoard() = default;
};

using PFN_GetWBInterface = IWhiteBoard* (*)();

inline constexpr char kWhiteBoardLibraryFile[] = "libWBDraw.so";
inline constexpr char kGetWBInterfaceExport[] = "GetWBInterface";
