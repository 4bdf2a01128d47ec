#pragma once

#include "ComBase.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QRect;

// The animated picture control as its hosts see it: the class, its own interface and the document-object
// interfaces through which a rich-text container sizes, draws and persists it. Hosts include this header
// only; the control itself lives in the plug-in and is made with CoCreateInstance(CLSID_AnimatorFace).

inline constexpr CLSID CLSID_AnimatorFace = {0x52ACE402, 0x3B66, 0x424D, {0x97, 0x45, 0xF7, 0xF2, 0xEB, 0x82, 0xC8, 0xBC}};
inline constexpr IID IID_IAnimatorFace = {0x6A2D7814, 0x9D65, 0x4603, {0xA4, 0x41, 0x37, 0xAD, 0x99, 0x26, 0x9C, 0xAB}};
inline constexpr GUID LIBID_VORIMAGELib = {0x9E6FDEAB, 0x5BD9, 0x4592, {0xB4, 0x71, 0x5F, 0x9D, 0x91, 0x3E, 0x37, 0xFF}};
inline constexpr const char* kAnimatorFaceProgId = "Vorimg.AnimatorFace.1";
inline constexpr const char* kAnimatorFaceIndependentProgId = "Vorimg.AnimatorFace";
// The plug-in's file name in the program folder.
inline constexpr const char* kAnimatorFaceModuleName = "Vorimg.so";

inline constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IViewObject = {0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IViewObject2 = {0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
inline constexpr IID IID_IAdviseSink = {0x0000010F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Aspects of a view.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;

// A size in HIMETRIC units (hundredths of a millimetre).
struct SIZEL {
    LONG cx = 0;
    LONG cy = 0;
};

// Pixels to HIMETRIC at dpi pixels per inch, rounded to the nearest unit.
constexpr LONG PixelsToHimetric(LONG pixels, LONG dpi)
{
    return dpi > 0 ? (pixels * 2540 + dpi / 2) / dpi : 0;
}
// HIMETRIC back to pixels, rounded to the nearest pixel.
constexpr LONG HimetricToPixels(LONG himetric, LONG dpi)
{
    return (himetric * dpi + 1270) / 2540;
}

// Members in this order; every one answers S_OK for valid arguments.
struct IAnimatorFace : IUnknown {
    // Does what putting FileName does.
    virtual HRESULT Load(const char16_t* fileName) = 0;
    // The animation runs by itself from the moment a GIF is loaded; these change nothing.
    virtual HRESULT Play() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT get_FileName(std::u16string* value) = 0;
    // Loads the picture (null counts as empty) and sizes the control to it.
    virtual HRESULT put_FileName(const char16_t* value) = 0;

protected:
    ~IAnimatorFace() = default;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// Implemented by the container: told when the object's picture changed and wants drawing again.
struct IAdviseSink : IUnknown {
    virtual void OnViewChange(DWORD aspect, LONG index) = 0;

protected:
    ~IAdviseSink() = default;
};

struct IViewObject : IUnknown {
    // Draws into painter inside bounds (pixels of the painter's device).
    virtual HRESULT Draw(DWORD aspect, LONG index, QPainter* painter, const QRect& bounds) = 0;
    // The object holds one reference to sink (null removes it) and calls it on every view change.
    virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
    virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;

protected:
    ~IViewObject() = default;
};

struct IViewObject2 : IViewObject {
    virtual HRESULT GetExtent(DWORD aspect, LONG index, SIZEL* size) = 0;

protected:
    ~IViewObject2() = default;
};

struct IOleObject : IUnknown {
    virtual HRESULT SetExtent(DWORD aspect, const SIZEL* size) = 0;
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT GetUserClassID(CLSID* clsid) = 0;

protected:
    ~IOleObject() = default;
};

// The persisted form: version 0x300 (4 bytes), value type 8 (2), byte length of the UTF-16 text with its
// terminator (4, 0 for none), the text; little-endian.
struct IPersistStreamInit : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(const std::vector<std::uint8_t>& stream) = 0;
    virtual HRESULT Save(std::vector<std::uint8_t>* stream, BOOL clearDirty) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};
