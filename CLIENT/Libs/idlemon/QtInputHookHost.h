#pragma once

#include "InputHookHost.h"

#include <QPointer>

#include <map>

class QObject;

// Input hooks over the process's own input: an application-wide event filter per hook, which hands
// every key event to the keyboard hook and every mouse event, as the mouse message it stands for and
// with its screen point, to the mouse hook. Events are always passed on. A hook can be set only on the
// thread of an existing application object.
class CQtInputHookHost final : public CInputHookHost {
public:
    CQtInputHookHost() = default;
    ~CQtInputHookHost() override;
    CQtInputHookHost(const CQtInputHookHost&) = delete;
    CQtInputHookHost& operator=(const CQtInputHookHost&) = delete;

    std::uint32_t SetHook(int hookType, CInputHookSink& sink) override;
    int Unhook(std::uint32_t handle) override;

private:
    std::map<std::uint32_t, QPointer<QObject>> m_filters;
    std::uint32_t m_next = 0;
};
