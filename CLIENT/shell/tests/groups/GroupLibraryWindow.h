#pragma once

#include <QApplication>
#include <QWidget>

#include <cstring>

namespace shelltest {

// The top-level window of a class of the group library, which the program loads, so its classes are known
// here by name only; null when none is there.
inline QWidget* GroupLibraryWindow(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (std::strcmp(window->metaObject()->className(), className) == 0)
            return window;
    }
    return nullptr;
}

} // namespace shelltest
