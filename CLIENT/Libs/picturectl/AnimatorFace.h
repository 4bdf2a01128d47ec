#pragma once

#include "FacePicture.h"
#include "ComObject.h"
#include "IAnimatorFace.h"

#include <QRect>
#include <QString>


// The control that shows one picture file at its natural size and animates a GIF by itself. Its size is
// kept as an extent in HIMETRIC, the unit the container lays objects out in: the picture plus one pixel
// to the right and below, 20 x 20 pixels when nothing could be loaded, two inches square before a name
// is set. Created and used on the user-interface thread only.
class AnimatorFace final
    : public ComRefCounted<IAnimatorFace, ISupportErrorInfo, IViewObject2, IOleObject, IPersistStreamInit>,
      private FacePictureOwner {
public:
    static constexpr LONG kInitialExtent = 5080;
    static constexpr int kEmptySize = 20;
    // The stored name holds fewer characters than this; a longer one is refused.
    static constexpr int kMaxPath = 260;
    static constexpr DWORD kPersistVersion = 0x300;

    // A new object with one reference.
    AnimatorFace();
    AnimatorFace(const AnimatorFace&) = delete;
    AnimatorFace& operator=(const AnimatorFace&) = delete;

    // Objects alive in this module, for DllCanUnloadNow.
    static int LiveObjects();

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT Load(const char16_t* fileName) override;
    HRESULT Play() override;
    HRESULT Stop() override;
    HRESULT get_FileName(std::u16string* value) override;
    HRESULT put_FileName(const char16_t* value) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    HRESULT Draw(DWORD aspect, LONG index, QPainter* painter, const QRect& bounds) override;
    HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    HRESULT GetExtent(DWORD aspect, LONG index, SIZEL* size) override;

    HRESULT SetExtent(DWORD aspect, const SIZEL* size) override;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT GetUserClassID(CLSID* clsid) override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(const std::vector<std::uint8_t>& stream) override;
    HRESULT Save(std::vector<std::uint8_t>* stream, BOOL clearDirty) override;
    HRESULT InitNew() override;

    const FacePicture& Picture() const { return m_picture; }

private:
    ~AnimatorFace() override;

    void AdvanceFrame() override;
    void ResizeToPixels(int cx, int cy);
    void LoadPicture();

    SIZEL m_extent{ kInitialExtent, kInitialExtent };
    bool m_dirty = false;
    IAdviseSink* m_adviseSink = nullptr;
    DWORD m_adviseAspects = 0;
    DWORD m_adviseFlags = 0;
    QString m_fileName;
    FacePicture m_picture;
};

// The lower-cased characters after the last '.' of name; empty when it has none.
QString GetFileExtension(const QString& name);
