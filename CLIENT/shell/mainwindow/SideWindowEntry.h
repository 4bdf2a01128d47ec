#pragma once

#include <QPointer>

#include <cstdint>

class CMainDlg;

// A side window's place in the main window's list of message windows: its key there, and the one leave
// it takes as it closes or goes.
class SideWindowEntry {
public:
    void SetMainWnd(CMainDlg* main) { m_main = main; }
    void SetKey(std::uint32_t key) { m_key = key; }
    std::uint32_t Key() const { return m_key; }
    // Leaves the main window's list, once.
    void Forget();

private:
    QPointer<CMainDlg> m_main;
    std::uint32_t m_key = 0;
    bool m_forgotten = false;
};
