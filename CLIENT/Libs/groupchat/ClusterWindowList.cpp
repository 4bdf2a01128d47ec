#include "ClusterWindowList.h"

#include <QWidget>

#include <algorithm>

void AddWindowHolder(ClusterWindowList* list, QWidget* window)
{
    if (list && window)
        list->emplace_back(window);
}

void RemoveWindowHolder(ClusterWindowList* list, QWidget* window)
{
    if (!list)
        return;
    const auto held = std::find(list->begin(), list->end(), window);
    if (held != list->end())
        list->erase(held);
}

void CloseAllWindows(ClusterWindowList* list)
{
    if (!list)
        return;
    // Taken out first: a window that removes its own entry while it closes finds the list already empty.
    const ClusterWindowList windows = std::move(*list);
    list->clear();
    for (const QPointer<QWidget>& window : windows) {
        if (window)
            window->close();
    }
}
