#include "VideoWndList.h"

#include <algorithm>

namespace {

void CloseIfAlive(const CVideoWndList::Item& item)
{
    if (item.window)
        item.window->close();
}

} // namespace

CVideoWndList::Item& CVideoWndList::AddTail(std::uint32_t id, QWidget* window)
{
    m_items.push_back(Item{static_cast<int>(m_items.size()), id, window});
    return m_items.back();
}

CVideoWndList::Item* CVideoWndList::FindById(std::uint32_t id)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; });
    return found == m_items.end() ? nullptr : &*found;
}

void CVideoWndList::RemoveById(std::uint32_t id)
{
    std::vector<Item> kept;
    std::vector<Item> gone;
    for (Item& item : m_items) {
        if (item.id == id) {
            gone.push_back(std::move(item));
            continue;
        }
        item.index -= static_cast<int>(gone.size());
        kept.push_back(std::move(item));
    }
    // The list is whole again before a closing window can reach back into it.
    m_items.swap(kept);
    for (const Item& item : gone)
        CloseIfAlive(item);
}

void CVideoWndList::RemoveAll()
{
    // A closing window may reach back into the list: take the items out first.
    std::vector<Item> items;
    items.swap(m_items);
    for (const Item& item : items)
        CloseIfAlive(item);
}

CVideoWndList::Item* CVideoWndList::GetLast()
{
    return m_items.empty() ? nullptr : &m_items.back();
}
