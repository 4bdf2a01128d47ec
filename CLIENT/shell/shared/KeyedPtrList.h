#pragma once

#include <cstdint>
#include <list>

// Kinds of the windows kept in a keyed window list.
inline constexpr std::uint32_t kKeyedKindOther = 1;
inline constexpr std::uint32_t kKeyedKindChat = 2;

// One open window registered under a user, room or synthetic key. The list does not own the window.
template <typename W>
struct KeyedPtrEntry {
    std::uint32_t key = 0;
    std::uint32_t kind = kKeyedKindOther;
    W* window = nullptr;
};

// Searched from the head; keys are not unique by construction, so callers look a key up before
// they add it and every lookup takes the first entry with the key.
template <typename W>
using KeyedPtrList = std::list<KeyedPtrEntry<W>>;

// Appends {key, kind, window} at the tail and returns the new entry.
template <typename W>
KeyedPtrEntry<W>* KeyedListAdd(KeyedPtrList<W>* list, std::uint32_t key, W* window, std::uint32_t kind)
{
    if (list == nullptr)
        return nullptr;
    return &list->emplace_back(KeyedPtrEntry<W>{key, kind, window});
}

// The window of the first entry with the key, else null.
template <typename W>
W* KeyedListFind(const KeyedPtrList<W>* list, std::uint32_t key)
{
    if (list == nullptr)
        return nullptr;
    for (const auto& entry : *list) {
        if (entry.key == key)
            return entry.window;
    }
    return nullptr;
}

// Unlinks the first entry with the key; the window itself stays alive.
template <typename W>
void KeyedListRemove(KeyedPtrList<W>* list, std::uint32_t key)
{
    if (list == nullptr)
        return;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->key == key) {
            list->erase(it);
            return;
        }
    }
}
