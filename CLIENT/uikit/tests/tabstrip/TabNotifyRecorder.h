#pragma once

#include "CustomTabTypes.h"
#include "GbkText.h"
#include "WindowTable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace tabtest {

// One notification as the owner saw it while the record was alive.
struct Notice {
    UINT code;
    int item;
    QString text;
    DWORD data;
    POINT mouse;
    bool selected;
};

// An owner window that keeps a copy of every WM_NOTIFY record and answers as the test says.
class NotifyRecorder : public IWindowReceiver {
public:
    NotifyRecorder() : m_registration(*this, m_object) {}

    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) override
    {
        if (msg != WM_NOTIFY)
            return 0;
        const auto* record = reinterpret_cast<const TabNotifyRecord*>(lParam);
        notices.push_back({record->hdr.code, record->nItem, GbkToQString(record->szText), record->dwData,
            record->ptMouse, record->bSelected != FALSE});
        return onNotice ? onNotice(*record) : 0;
    }

    std::vector<Notice> Of(UINT code) const
    {
        std::vector<Notice> found;
        for (const Notice& n : notices) {
            if (n.code == code)
                found.push_back(n);
        }
        return found;
    }

    std::vector<Notice> notices;
    std::function<LRESULT(const TabNotifyRecord&)> onNotice;

private:
    QObject m_object;
    CWindowRegistration m_registration;
};

} // namespace tabtest
