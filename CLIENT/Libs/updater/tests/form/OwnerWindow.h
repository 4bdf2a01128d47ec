#pragma once

// A window of the test that writes down the messages it gets, standing in for the window that owns the form.

#include "WindowTable.h"

#include <QObject>

#include <vector>

class OwnerWindow : public QObject, public IWindowReceiver {
public:
    OwnerWindow() : handle(RegisterWindow(*this, *this)) {}
    ~OwnerWindow() override { UnregisterWindow(handle); }
    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM) override
    {
        messages.push_back(msg);
        return 0;
    }
    HWND handle;
    std::vector<UINT> messages;
};
