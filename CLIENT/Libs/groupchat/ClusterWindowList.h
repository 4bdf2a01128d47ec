#pragma once

#include <QPointer>

#include <vector>

class QWidget;

// The open dialogs that close with the manager; each removes its own entry as it goes away.
using ClusterWindowList = std::vector<QPointer<QWidget>>;

// Both take a null list as no list.
void AddWindowHolder(ClusterWindowList* list, QWidget* window);
void RemoveWindowHolder(ClusterWindowList* list, QWidget* window);
// Closes every listed window and empties the list; windows that remove themselves meanwhile are fine.
void CloseAllWindows(ClusterWindowList* list);
