#pragma once

#include "AnimatorFaceModule.h"
#include "ComRuntime.h"
#include "IAnimatorFace.h"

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
