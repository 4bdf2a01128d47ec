#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

class ISideWindows;

// A side window's place in the main window's list of side windows: its key there, and the one leave it takes
// as it closes or goes.
class SideWindowEntry {
public:
    // The list and the object that holds it: once the holder is gone there is nothing to leave.
    void SetList(ISideWindows* list, QObject* holder)
    {
        m_list = list;
        m_holder = holder;
    }
    void SetKey(std::uint32_t key) { m_key = key; }
    std::uint32_t Key() const { return m_key; }
    // Leaves the list, once.
    void Forget();

private:
    ISideWindows* m_list = nullptr;
    QPointer<QObject> m_holder;
    std::uint32_t m_key = 0;
    bool m_forgotten = false;
};
