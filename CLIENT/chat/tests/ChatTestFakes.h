#pragma once

#include "AnimatorFaceModule.h"
#include "ChatLink.h"
#include "ComRuntime.h"
#include "IAnimatorFace.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class FakeUrlOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override
    {
        opened << url;
        return true;
    }
    QStringList opened;
};

// A parent window that takes chat links and answers with a fixed value.
class LinkParent : public QWidget, public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_CHAT_LINK)
            return -1;
        wParams.push_back(wParam);
        tags.emplace_back(reinterpret_cast<const char*>(lParam));
        return answer;
    }
    LRESULT answer = 0;
    std::vector<WPARAM> wParams;
    std::vector<std::string> tags;
};

// The picture control class served from the test program itself (not the plug-in), so that the test's
// timer source drives its animation. Registered while the object lives.
class PictureControlClass {
public:
    PictureControlClass() { CoRegisterClassObject(CLSID_AnimatorFace, AnimatorFaceClassFactory()); }
    ~PictureControlClass() { Revoke(); }
    PictureControlClass(const PictureControlClass&) = delete;
    PictureControlClass& operator=(const PictureControlClass&) = delete;

    void Revoke()
    {
        if (m_registered)
            CoRevokeClassObject(CLSID_AnimatorFace);
        m_registered = false;
    }

private:
    bool m_registered = true;
};
