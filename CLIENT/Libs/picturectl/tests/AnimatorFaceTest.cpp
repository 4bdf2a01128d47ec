/*
 * Tests the picture control through its interfaces, the way a host uses it, and looks at the
 * implementation just for the picture's kind, frame count and timer entry. Controls come from the
 * module's factory, pictures are written by a helper, and a hand-driven clock replaces real time
 * where animation matters. Object count, timer and module locks are process-wide, so the tests
 * that check them rely on earlier tests having released their controls.
 */
#include "AnimationTimer.h"
#include "AnimatorFace.h"
#include "AnimatorFaceModule.h"
#include "FakeTimerSource.h"
#include "PictureFiles.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>

using namespace picturetest;

namespace {

// Rounds the dpi as the control does, so expected extents match on whatever screen the tests run.
// A primary screen must exist.
int ScreenDpiX()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
}

int ScreenDpiY()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

// Creates through the factory rather than the constructor, so the returned pointer owns the one
// reference to the object.
ComPtr<IAnimatorFace> NewFace()
{
    ComPtr<IAnimatorFace> face;
    AnimatorFaceClassFactory()->CreateInstance(nullptr, IID_IAnimatorFace, face.ReceiveVoid());
    return face;
}

// The result holds a further reference to the same object; a control stays alive until these
// pointers are gone too.
template <class T>
ComPtr<T> Query(const ComPtr<IAnimatorFace>& face, REFIID iid)
{
    ComPtr<T> result;
    face->QueryInterface(iid, result.ReceiveVoid());
    return result;
}

SIZEL Extent(const ComPtr<IAnimatorFace>& face)
{
    SIZEL size;
    Query<IViewObject2>(face, IID_IViewObject2)->GetExtent(DVASPECT_CONTENT, -1, &size);
    return size;
}

SIZEL ExtentOfPixels(int cx, int cy)
{
    return SIZEL{ PixelsToHimetric(cx, ScreenDpiX()), PixelsToHimetric(cy, ScreenDpiY()) };
}

// The canvas starts white, so a pixel that is still white afterwards was not painted. The painter
// is declared after the canvas and therefore ends before it.
QImage Render(const ComPtr<IAnimatorFace>& face, const QRect& bounds, QSize canvasSize = QSize(40, 40))
{
    QImage canvas(canvasSize, QImage::Format_ARGB32);
    canvas.fill(kWhite);
    QPainter painter(&canvas);
    Query<IViewObject>(face, IID_IViewObject)->Draw(DVASPECT_CONTENT, -1, &painter, bounds);
    return canvas;
}

// ASSERT_EQ leaves this helper alone on failure; the calling test goes on.
void PutFileName(const ComPtr<IAnimatorFace>& face, const QString& name)
{
    const std::u16string text = name.toStdU16String();
    ASSERT_EQ(face->put_FileName(text.c_str()), S_OK);
}

// The cast holds because the factory used here makes AnimatorFace objects and nothing else.
const AnimatorFace& Impl(const ComPtr<IAnimatorFace>& face)
{
    return *static_cast<const AnimatorFace*>(face.Get());
}

// A container's sink: counts view changes and may act on each.
class RecordingSink final : public IAdviseSink {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IAdviseSink) {
            *object = static_cast<IAdviseSink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Starting from 0 and not deleting at 0 lets the sink live on the test's stack, and makes refs
    // exactly the number of references the control holds.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    void OnViewChange(DWORD aspect, LONG index) override
    {
        aspects.push_back(aspect);
        EXPECT_EQ(index, -1);
        // Runs after the aspect is recorded, so a handler that releases the control does not lose
        // the notification.
        if (onChange)
            onChange();
    }

    ULONG refs = 0;
    std::vector<DWORD> aspects;
    std::function<void()> onChange;
};

} // namespace

// Checks both directions, since a size must survive the trip to HIMETRIC and back. For 20 pixels
// at 96 dpi: (50800 + 48) / 96 = 529, and back (529 * 96 + 1270) / 2540 = 20. The 1-pixel case
// shows that even the smallest size does not vanish.
TEST(AnimatorFace, HimetricConversionRoundsToTheNearestUnit)
{
    const struct {
        LONG pixels;
        LONG dpi;
        LONG himetric;
    } cases[] = { { 33, 96, 873 }, { 20, 96, 529 }, { 1, 96, 26 }, { 0, 96, 0 }, { 33, 120, 699 }, { 200, 72, 7056 } };
    for (const auto& c : cases) {
        EXPECT_EQ(PixelsToHimetric(c.pixels, c.dpi), c.himetric) << c.pixels << " at " << c.dpi;
        EXPECT_EQ(HimetricToPixels(c.himetric, c.dpi), c.pixels) << c.himetric << " at " << c.dpi;
    }
}

TEST(AnimatorFace, FactoryAndInterfaces)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(AnimatorFaceGetClassObject(IID_IAnimatorFace, IID_IClassFactory, factory.ReceiveVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(factory);
    EXPECT_EQ(AnimatorFaceGetClassObject(CLSID_AnimatorFace, IID_IClassFactory, nullptr), E_POINTER);
    ASSERT_EQ(AnimatorFaceGetClassObject(CLSID_AnimatorFace, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    // No object exists yet; the factory reference alone keeps the module loaded.
    EXPECT_EQ(AnimatorFaceCanUnloadNow(), S_FALSE);

    ComPtr<IAnimatorFace> face;
    // A non-null outer object asks for aggregation, which is refused.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IAnimatorFace, face.ReceiveVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, face.ReceiveVoid()), E_NOINTERFACE);
    // Neither refused creation may leave an object behind.
    EXPECT_EQ(AnimatorFace::LiveObjects(), 0);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAnimatorFace, face.ReceiveVoid()), S_OK);
    factory.Reset();
    EXPECT_EQ(AnimatorFaceCanUnloadNow(), S_FALSE); // the object keeps the module

    for (const IID& iid : { IID_IUnknown, IID_IAnimatorFace, IID_ISupportErrorInfo, IID_IViewObject, IID_IViewObject2,
                            IID_IOleObject, IID_IPersistStreamInit }) {
        ComPtr<IUnknown> other;
        EXPECT_EQ(face->QueryInterface(iid, other.ReceiveVoid()), S_OK) << GuidToString(iid);
        EXPECT_TRUE(other);
    }
    // Starts non-null so that the check below proves a refused query clears the output.
    void* none = &face;
    EXPECT_EQ(face->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    auto errors = Query<ISupportErrorInfo>(face, IID_ISupportErrorInfo);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IAnimatorFace), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IViewObject), S_FALSE);
    CLSID clsid{};
    EXPECT_EQ(Query<IOleObject>(face, IID_IOleObject)->GetUserClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_AnimatorFace);

    // This pointer also refers to the control, so both must go before the live count can reach 0.
    errors.Reset();
    face.Reset();
    EXPECT_EQ(AnimatorFace::LiveObjects(), 0);
    EXPECT_EQ(AnimatorFaceCanUnloadNow(), S_OK);
    // A server lock blocks unloading even with no object alive, until the matching unlock.
    EXPECT_EQ(AnimatorFaceClassFactory()->LockServer(TRUE), S_OK);
    EXPECT_EQ(AnimatorFaceCanUnloadNow(), S_FALSE);
    AnimatorFaceClassFactory()->LockServer(FALSE);
    EXPECT_EQ(AnimatorFaceCanUnloadNow(), S_OK);
}

// Covers the loader choice and the size for each outcome. A file that was read but not decoded
// counts as 0 x 0 and gives 1 x 1, while one that could not be read leaves the 20 x 20 fallback.
// The overlong name has 260 + 4 characters, so it is refused before its extension matters.
TEST(AnimatorFace, SizesItselfToThePicturePlusOnePixel)
{
    PictureFiles files;
    QImage png(5, 6, QImage::Format_RGB32);
    png.fill(Qt::green);
    // Used for its path; the save below creates the file there.
    const QString pngPath = files.Missing("p.png");
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    const QString gif = files.Gif("a.gif", { 0, 4 }, 32, 32);
    const struct {
        const char* what;
        QString name;
        int cx;
        int cy;
        FacePicture::Kind kind;
        UINT frames;
    } cases[] = {
        { "32 x 32 gif", gif, 33, 33, FacePicture::kAnimated, 2 },
        { "capital extension", files.Gif("B.GIF", { 1, 1 }, 10, 4), 11, 5, FacePicture::kAnimated, 2 },
        { "png", pngPath, 6, 7, FacePicture::kStill, 0 },
        { "no extension loads still", files.Gif("noext", { 1, 1 }, 8, 8), 9, 9, FacePicture::kStill, 0 },
        { "missing gif", files.Missing("none.gif"), 1, 1, FacePicture::kAnimated, 0 },
        { "undecodable jpg", files.Write("junk.jpg", "junk"), 1, 1, FacePicture::kStill, 0 },
        { "missing jpg", files.Missing("none.jpg"), 20, 20, FacePicture::kNothing, 0 },
        { "empty name", QString(), 20, 20, FacePicture::kNothing, 0 },
        { "too long a name", QString(AnimatorFace::kMaxPath, QLatin1Char('x')) + ".gif", 20, 20,
          FacePicture::kNothing, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh control per case, so the kind, which Clear does not reset, cannot carry over
        // from the case before.
        ComPtr<IAnimatorFace> face = NewFace();
        const SIZEL initial = Extent(face);
        EXPECT_EQ(initial.cx, AnimatorFace::kInitialExtent);
        EXPECT_EQ(initial.cy, AnimatorFace::kInitialExtent);
        PutFileName(face, c.name);
        const SIZEL expected = ExtentOfPixels(c.cx, c.cy);
        const SIZEL extent = Extent(face);
        EXPECT_EQ(extent.cx, expected.cx);
        EXPECT_EQ(extent.cy, expected.cy);
        EXPECT_EQ(Impl(face).Picture().GetKind(), c.kind);
        EXPECT_EQ(Impl(face).Picture().GetFrameCount(), c.frames);
        // A loaded GIF is registered with the shared timer at once.
        EXPECT_EQ(Impl(face).Picture().TimerEntry() != nullptr, c.kind == FacePicture::kAnimated);
    }
    // Each control died at the end of its pass, and the last one to unregister stopped the timer.
    EXPECT_FALSE(AnimationTimer::IsRunning());
}

TEST(AnimatorFace, NameRoundTripsAndMembersNeverFail)
{
    PictureFiles files;
    const QString gif = files.Gif("图片 1.gif", { 4, 4 });
    ComPtr<IAnimatorFace> face = NewFace();
    // Preset to some text so that an empty result must come from the call.
    std::u16string name = u"unset";
    EXPECT_EQ(face->get_FileName(&name), S_OK);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(face->get_FileName(nullptr), E_POINTER);

    const std::u16string path = gif.toStdU16String();
    EXPECT_EQ(face->Load(path.c_str()), S_OK);
    EXPECT_EQ(face->get_FileName(&name), S_OK);
    EXPECT_EQ(name, path);
    EXPECT_EQ(Impl(face).Picture().GetFrameCount(), 2u);

    // The same entry after Stop and Play shows that neither one unregisters or restarts the
    // animation.
    const AnimationTimerEntry* entry = Impl(face).Picture().TimerEntry();
    EXPECT_EQ(face->Stop(), S_OK);
    EXPECT_EQ(face->Play(), S_OK);
    EXPECT_EQ(Impl(face).Picture().TimerEntry(), entry);

    EXPECT_EQ(face->put_FileName(nullptr), S_OK);
    EXPECT_EQ(face->get_FileName(&name), S_OK);
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(AnimationTimer::IsRunning()); // the old picture left the timer

    // A name whose file is missing is no error for the caller.
    EXPECT_EQ(face->put_FileName(files.Missing("still.bmp").toStdU16String().c_str()), S_OK);
}

TEST(AnimatorFace, DrawsAtTheTopLeftOfTheBoundsAndNothingBeforeAName)
{
    PictureFiles files;
    ComPtr<IAnimatorFace> face = NewFace();
    QImage blank = Render(face, QRect(0, 0, 40, 40));
    EXPECT_EQ(blank.pixel(0, 0), kWhite);
    EXPECT_EQ(blank.pixel(20, 20), kWhite);

    PutFileName(face, files.Gif("a.gif", { 4, 4 }, 6, 5));
    // The 6 x 5 picture covers x 10 to 15 and y 12 to 16. The bounds are one pixel larger each
    // way, like the extent, so column 16 and row 17 must stay white.
    const QImage drawn = Render(face, QRect(10, 12, 7, 6));
    EXPECT_EQ(drawn.pixel(10, 12), kRed);
    EXPECT_EQ(drawn.pixel(15, 16), kRed);
    EXPECT_EQ(drawn.pixel(16, 16), kWhite); // the extra pixel of the extent is not painted
    EXPECT_EQ(drawn.pixel(15, 17), kWhite);
    EXPECT_EQ(drawn.pixel(9, 12), kWhite);
}

// Follows two frames through their delays on a hand-driven clock. Steps fall at 10, 110 and 510
// ms, and each one sends two notifications, so the number of recorded aspects tells how many steps
// were made.
TEST(AnimatorFace, AnimatesThroughTheSharedTimerAndTellsItsContainer)
{
    PictureFiles files;
    CFakeTimerSource clock;
    // Declared before the control, so it still exists when the control's destructor releases it.
    RecordingSink sink;
    ComPtr<IAnimatorFace> face = NewFace();
    auto view = Query<IViewObject2>(face, IID_IViewObject2);
    ASSERT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, &sink), S_OK);
    EXPECT_EQ(sink.refs, 1u);
    PutFileName(face, files.Gif("a.gif", { 0, 4 }, 6, 6));
    ComPtr<IAnimatorFace> still = NewFace();
    PutFileName(still, files.Gif("one.gif", { 4 }, 6, 6)); // one frame: registered, never stepped
    // Two registered pictures share a single timer.
    EXPECT_EQ(clock.ActiveTimers(), 1u);
    // Loading a name does not make the control dirty; the first step does.
    EXPECT_EQ(Query<IPersistStreamInit>(face, IID_IPersistStreamInit)->IsDirty(), S_FALSE);

    clock.Advance(10); // first step: frame 0 again
    EXPECT_EQ(sink.aspects, (std::vector<DWORD>{ DVASPECT_THUMBNAIL, DVASPECT_CONTENT }));
    EXPECT_EQ(Render(face, QRect(0, 0, 7, 7)).pixel(2, 2), kRed);
    EXPECT_EQ(Query<IPersistStreamInit>(face, IID_IPersistStreamInit)->IsDirty(), S_OK);

    // Now at 100 ms, 90 ms after the first step, so the 100 ms given to a zero delay has not
    // passed yet.
    clock.Advance(90);
    EXPECT_EQ(sink.aspects.size(), 2u);
    clock.Advance(10); // 100 ms for a frame of delay 0
    EXPECT_EQ(sink.aspects.size(), 4u);
    EXPECT_EQ(Render(face, QRect(0, 0, 7, 7)).pixel(2, 2), kBlue);
    // At 500 ms the second frame has been shown for 390 ms, which is still too early.
    clock.Advance(390);
    EXPECT_EQ(sink.aspects.size(), 4u);
    // The step at 510 ms wraps round from the last frame to the first.
    clock.Advance(10); // the last frame stays 400 ms
    EXPECT_EQ(Render(face, QRect(0, 0, 7, 7)).pixel(2, 2), kRed);

    IAdviseSink* held = nullptr;
    DWORD aspects = 0;
    EXPECT_EQ(view->GetAdvise(&aspects, nullptr, &held), S_OK);
    EXPECT_EQ(held, &sink);
    EXPECT_EQ(aspects, DVASPECT_CONTENT);
    // Gives back the reference that GetAdvise added; otherwise refs could not fall to 0 below.
    held->Release();

    view.Reset();
    face.Reset();
    EXPECT_EQ(sink.refs, 0u);
    // The single-frame picture is still registered, and that is enough to keep the timer running.
    EXPECT_TRUE(AnimationTimer::IsRunning());
    still.Reset();
    EXPECT_FALSE(AnimationTimer::IsRunning());
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

// The first notification drops the test's reference in the middle of a step. The reference taken
// by AdvanceFrame carries the object through the second notification, and its release then
// destroys the control. Back in the tick, the removed entry is all that tells the callback not to
// touch the picture.
TEST(AnimatorFace, AContainerMayReleaseTheObjectWhileItSteps)
{
    PictureFiles files;
    CFakeTimerSource clock;
    RecordingSink sink;
    ComPtr<IAnimatorFace> face = NewFace();
    // The queried pointer is a temporary, so face remains the sole outside reference.
    Query<IViewObject>(face, IID_IViewObject)->SetAdvise(DVASPECT_CONTENT, 0, &sink);
    PutFileName(face, files.Gif("a.gif", { 4, 4 }));
    sink.onChange = [&] { face.Reset(); };
    clock.Advance(10);
    EXPECT_FALSE(face);
    EXPECT_EQ(AnimatorFace::LiveObjects(), 0);
    EXPECT_FALSE(AnimationTimer::IsRunning());
    EXPECT_EQ(sink.refs, 0u);
}

TEST(AnimatorFace, PersistsItsNameInTheStoredForm)
{
    PictureFiles files;
    const QString gif = files.Gif("a.gif", { 4, 4 }, 7, 7);
    ComPtr<IAnimatorFace> face = NewFace();
    // The name is stored whether or not a picture could be loaded from it.
    PutFileName(face, QStringLiteral("a.b"));
    auto persist = Query<IPersistStreamInit>(face, IID_IPersistStreamInit);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(persist->Save(&bytes, TRUE), S_OK);
    // Version 0x300, type 8, length 8, then three characters and the terminator: 10 + 8 = 18
    // bytes.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{ 0x00, 0x03, 0, 0, 8, 0, 8, 0, 0, 0, 'a', 0, '.', 0, 'b', 0, 0, 0 }));

    PutFileName(face, QString());
    ASSERT_EQ(persist->Save(&bytes, TRUE), S_OK);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{ 0x00, 0x03, 0, 0, 8, 0, 0, 0, 0, 0 }));

    PutFileName(face, gif);
    ASSERT_EQ(persist->Save(&bytes, TRUE), S_OK);
    ComPtr<IAnimatorFace> copy = NewFace();
    auto copyPersist = Query<IPersistStreamInit>(copy, IID_IPersistStreamInit);
    ASSERT_EQ(copyPersist->Load(bytes), S_OK);
    std::u16string name;
    copy->get_FileName(&name);
    EXPECT_EQ(QString::fromStdU16String(name), gif);
    // Loading the stream also loads the picture: 7 pixels plus the extra one make 8.
    EXPECT_EQ(Extent(copy).cx, ExtentOfPixels(8, 8).cx);

    // Each form breaks one rule. The third claims 8 bytes of text but has 2; the fourth has all 3
    // bytes it claims, so the odd length alone refuses it.
    const std::vector<std::uint8_t> refused[] = {
        { 0x01, 0x03, 0, 0, 8, 0, 0, 0, 0, 0 },           // newer version
        { 0x00, 0x03, 0, 0, 3, 0, 0, 0, 0, 0 },           // not a string
        { 0x00, 0x03, 0, 0, 8, 0, 8, 0, 0, 0, 'a', 0 },   // text shorter than its length
        { 0x00, 0x03, 0, 0, 8, 0, 3, 0, 0, 0, 'a', 0, 0 }, // odd length
        { 0x00, 0x03, 0, 0, 8, 0 },                        // cut header
    };
    for (const auto& stream : refused) {
        EXPECT_EQ(copyPersist->Load(stream), E_FAIL);
        copy->get_FileName(&name);
        EXPECT_EQ(QString::fromStdU16String(name), gif); // a refused form changes nothing
    }
    // Version 0x200 is accepted, and its zero length replaces the name with an empty one.
    EXPECT_EQ(copyPersist->Load({ 0x00, 0x02, 0, 0, 8, 0, 0, 0, 0, 0 }), S_OK); // an older version, no text
    copy->get_FileName(&name);
    EXPECT_TRUE(name.empty());
}
