#pragma once

// Acts on the windows that become the modal one while a test goes on with other steps: a modal window's
// own event loop would otherwise hold the test until someone closes it.

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace shelltest {

class ModalWatcher {
public:
    // Acts on the first window of type D that becomes the modal one.
    template <typename D>
    void WhenModal(std::function<void(D&)> act)
    {
        auto timer = std::make_unique<QTimer>();
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, [raw, act] {
            if (auto* window = dynamic_cast<D*>(QApplication::activeModalWidget())) {
                raw->stop();
                act(*window);
            }
        });
        raw->start(10);
        m_timers.push_back(std::move(timer));
    }

    void Clear() { m_timers.clear(); }

private:
    std::vector<std::unique_ptr<QTimer>> m_timers;
};

} // namespace shelltest
