#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

// The video windows a chat window has open, by id. Removing an item closes its window when it still
// exists; the list never owns the windows (their parents do).
class CVideoWndList {
public:
    struct Item {
        int index = 0;
        std::uint32_t id = 0;
        QPointer<QWidget> window;
    };

    CVideoWndList() = default;
    CVideoWndList(const CVideoWndList&) = delete;
    CVideoWndList& operator=(const CVideoWndList&) = delete;

    // Appends at the tail with the next position number.
    Item& AddTail(std::uint32_t id, QWidget* window);
    Item* FindById(std::uint32_t id);
    // Closes and drops every item with that id; the later items move down by one position per item.
    void RemoveById(std::uint32_t id);
    void RemoveAll();
    Item* GetLast();
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};
