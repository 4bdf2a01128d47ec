/*
 * Implements the picture control as a reference-counted object behind several interfaces that
 * share one picture, one file name and one extent. A name, whether put directly or read from a
 * persisted stream, passes through put_FileName, which drops the old picture, falls back to the
 * empty size and then loads by extension. A GIF is also registered with the shared timer; when a
 * frame is due, the timer's callback in FacePicture calls AdvanceFrame here, which steps the
 * picture and notifies the container's sink. All of this assumes a single thread.
 */
#include "AnimatorFace.h"

#include "AnimationTimer.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace {

// Raised in the constructor and lowered in the destructor, so the module can tell whether an
// object still needs its code.
std::atomic<int> g_liveObjects{ 0 };

constexpr std::uint16_t kPersistString = 8;
// Version (4) + value type (2) + text length (4) = 10 bytes before the text starts.
constexpr std::size_t kPersistHeader = 10;

// Without a primary screen this answers 96 x 96, so the extent stays meaningful; PixelsToHimetric
// would give 0 for a dpi of 0.
QSize ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(96, 96);
    return QSize(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
}

// Appends the low byte first: 0x300 in 4 bytes becomes 00 03 00 00.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The caller must have checked that the given number of bytes is readable. Each byte is widened
// before the shift so that the top one does not land in a sign bit.
std::uint32_t GetLittleEndian(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

} // namespace

QString GetFileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

AnimatorFace::AnimatorFace()
    : ComRefCounted(1)
{
    ++g_liveObjects;
}

AnimatorFace::~AnimatorFace()
{
    // Leaves the shared timer first, so no later tick can reach a dying object.
    m_picture.Clear();
    if (m_adviseSink)
        m_adviseSink->Release();
    --g_liveObjects;
}

int AnimatorFace::LiveObjects()
{
    return g_liveObjects;
}

// Each interface base has its own IUnknown part, so IID_IUnknown is answered through IAnimatorFace
// every time; callers may then compare those pointers to tell whether two interfaces belong to one
// object.
HRESULT AnimatorFace::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IAnimatorFace)
        *object = static_cast<IAnimatorFace*>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo*>(this);
    else if (iid == IID_IViewObject || iid == IID_IViewObject2)
        *object = static_cast<IViewObject2*>(this);
    else if (iid == IID_IOleObject)
        *object = static_cast<IOleObject*>(this);
    else if (iid == IID_IPersistStreamInit)
        *object = static_cast<IPersistStreamInit*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
}

HRESULT AnimatorFace::Load(const char16_t* fileName)
{
    return put_FileName(fileName);
}

HRESULT AnimatorFace::Play()
{
    return S_OK;
}

HRESULT AnimatorFace::Stop()
{
    return S_OK;
}

HRESULT AnimatorFace::get_FileName(std::u16string* value)
{
    if (!value)
        return E_POINTER;
    *value = m_fileName.toStdU16String();
    return S_OK;
}

HRESULT AnimatorFace::put_FileName(const char16_t* value)
{
    // Done before anything can fail, so a refused, empty or unreadable name leaves the control at
    // the empty size.
    ResizeToPixels(kEmptySize, kEmptySize);
    m_picture.Clear();
    const QString name = value ? QString::fromUtf16(value) : QString();
    // 259 characters are the longest name accepted. A longer one still answers S_OK, but by now
    // the old picture is gone and the name becomes empty.
    if (name.size() >= kMaxPath) {
        qWarning() << "picture name too long, nothing loaded:" << name.left(64) << "...";
        m_fileName.clear();
        return S_OK;
    }
    m_fileName = name;
    LoadPicture();
    return S_OK;
}

void AnimatorFace::LoadPicture()
{
    // Picks the loader by extension alone, not by content: GIF data under another name is shown as
    // a still picture.
    if (GetFileExtension(m_fileName) == QLatin1String("gif")) {
        if (!m_picture.LoadAnimated(m_fileName))
            return;
        // A missing GIF still counts as loaded with 0 x 0, so the control shrinks to 1 x 1 pixel
        // rather than keeping 20 x 20.
        ResizeToPixels(m_picture.Width() + 1, m_picture.Height() + 1);
        // The owner has to be in place before the first tick, because a picture without one
        // unregisters itself there.
        m_picture.SetOwner(this);
        m_picture.SetTimerEntry(
            AnimationTimer::Add(&m_picture, &FacePicture::OnAnimationTick, AnimationTimer::kPeriodMs));
        return;
    }
    if (m_picture.LoadStill(m_fileName))
        ResizeToPixels(m_picture.Width() + 1, m_picture.Height() + 1);
}

// At 96 dpi, 33 pixels become (33 * 2540 + 48) / 96 = 873 units.
void AnimatorFace::ResizeToPixels(int cx, int cy)
{
    const QSize dpi = ScreenDpi();
    const SIZEL extent{ PixelsToHimetric(cx, dpi.width()), PixelsToHimetric(cy, dpi.height()) };
    SetExtent(DVASPECT_CONTENT, &extent);
}

HRESULT AnimatorFace::InterfaceSupportsErrorInfo(REFIID iid)
{
    return iid == IID_IAnimatorFace ? S_OK : S_FALSE;
}

HRESULT AnimatorFace::Draw(DWORD, LONG, QPainter* painter, const QRect& bounds)
{
    if (!painter)
        return E_INVALIDARG;
    m_picture.Draw(*painter, bounds);
    return S_OK;
}

HRESULT AnimatorFace::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink)
{
    // The new sink is referenced before the old one is released, so setting the same sink again
    // cannot destroy it in between.
    if (sink)
        sink->AddRef();
    if (m_adviseSink)
        m_adviseSink->Release();
    m_adviseSink = sink;
    m_adviseAspects = aspects;
    m_adviseFlags = flags;
    return S_OK;
}

// Each output may be null if unwanted. A returned sink carries a reference that the caller must
// release.
HRESULT AnimatorFace::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = m_adviseAspects;
    if (flags)
        *flags = m_adviseFlags;
    if (sink) {
        *sink = m_adviseSink;
        if (m_adviseSink)
            m_adviseSink->AddRef();
    }
    return S_OK;
}

HRESULT AnimatorFace::GetExtent(DWORD aspect, LONG, SIZEL* size)
{
    return GetExtent(aspect, size);
}

// One extent serves all aspects. A size set by the container lasts until the next put_FileName,
// which overwrites it.
HRESULT AnimatorFace::SetExtent(DWORD, const SIZEL* size)
{
    if (!size)
        return E_POINTER;
    m_extent = *size;
    return S_OK;
}

HRESULT AnimatorFace::GetExtent(DWORD, SIZEL* size)
{
    if (!size)
        return E_POINTER;
    *size = m_extent;
    return S_OK;
}

HRESULT AnimatorFace::GetUserClassID(CLSID* clsid)
{
    return GetClassID(clsid);
}

HRESULT AnimatorFace::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_AnimatorFace;
    return S_OK;
}

HRESULT AnimatorFace::IsDirty()
{
    return m_dirty ? S_OK : S_FALSE;
}

HRESULT AnimatorFace::Load(const std::vector<std::uint8_t>& stream)
{
    if (stream.size() < kPersistHeader) {
        qWarning("picture control: persisted form of %zu bytes is too short", stream.size());
        return E_FAIL;
    }
    const std::uint32_t version = GetLittleEndian(stream.data(), 4);
    const std::uint32_t type = GetLittleEndian(stream.data() + 4, 2);
    const std::uint32_t length = GetLittleEndian(stream.data() + 6, 4);
    // The header check above keeps this subtraction from wrapping. An odd byte count cannot be
    // UTF-16 text.
    const bool textFits = length <= stream.size() - kPersistHeader && length % 2 == 0;
    // Older versions are accepted, newer ones refused. Nothing has been changed up to here, so a
    // refusal keeps the current name and picture.
    if (version > kPersistVersion || type != kPersistString || !textFits) {
        qWarning("picture control: refused persisted form (version %#x, type %u, length %u)", version, type, length);
        return E_FAIL;
    }
    std::u16string text(length / 2, u'\0');
    if (length > 0)
        std::memcpy(text.data(), stream.data() + kPersistHeader, length);
    // The stored length counts the terminator; whatever follows a zero is not part of the name.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return put_FileName(text.c_str());
}

HRESULT AnimatorFace::Save(std::vector<std::uint8_t>* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    stream->clear();
    PutLittleEndian(*stream, kPersistVersion, 4);
    PutLittleEndian(*stream, kPersistString, 2);
    const std::u16string text = m_fileName.toStdU16String();
    // Counts bytes including the terminator: "a.b" gives (3 + 1) * 2 = 8. An empty name stores 0
    // and no terminator, leaving the bare 10-byte header.
    const std::uint32_t length = text.empty() ? 0 : static_cast<std::uint32_t>((text.size() + 1) * 2);
    PutLittleEndian(*stream, length, 4);
    if (length > 0) {
        for (const char16_t c : text)
            PutLittleEndian(*stream, c, 2);
        PutLittleEndian(*stream, 0, 2);
    }
    if (clearDirty)
        m_dirty = false;
    return S_OK;
}

HRESULT AnimatorFace::InitNew()
{
    return S_OK;
}

// The container may release the object from its view-change handler, so the object keeps itself alive
// until the step is over.
void AnimatorFace::AdvanceFrame()
{
    // A GIF with a single frame stays registered but causes no notifications and does not become
    // dirty.
    if (m_picture.GetFrameCount() < 2)
        return;
    AddRef();
    m_dirty = true;
    if (m_adviseSink)
        m_adviseSink->OnViewChange(DVASPECT_THUMBNAIL, -1);
    m_picture.NextFrame();
    // Tested anew because the first notification may have replaced or removed the sink.
    if (m_adviseSink)
        m_adviseSink->OnViewChange(DVASPECT_CONTENT, -1);
    // This may destroy the object, so no member may be touched after it.
    Release();
}
