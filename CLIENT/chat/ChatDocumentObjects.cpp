/*
 * Places COM picture controls in a text document as Qt text objects. Create makes a control,
 * connects it to the shared repaint sink and files it in m_objects under a new number; the same
 * number goes into the character format and ties the character to its control. When the layout
 * asks for a size or a drawing, Find follows that number back. ReleaseUnused compares the numbers
 * still in the text with the map and lets go of the rest.
 */
#include "ChatDocumentObjects.h"

#include "ComObject.h"
#include "ComRuntime.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextEdit>

#include <set>

namespace {

// Holds the object's key in m_objects. Keys start at 1, so a format without this property reads as
// 0 and finds nothing.
constexpr int kObjectKeyProperty = QTextFormat::UserProperty + 2;

// The dots per inch the control converts its extent with.
QSize ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(96, 96);
    return QSize(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
}

} // namespace

// Repaints the text when an object's picture changed. It outlives the control while objects still hold it,
// so it watches the viewport instead of owning it.
class ChatDocumentObjects::RepaintSink final : public ComRefCounted<IAdviseSink> {
public:
    // The first reference is the one its maker takes through QueryInterface.
    explicit RepaintSink(QWidget* viewport) : ComRefCounted(0), m_viewport(viewport) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return ComQuerySingle<IAdviseSink>(this, IID_IAdviseSink, iid, object);
    }
    void OnViewChange(DWORD aspect, LONG) override
    {
        if (aspect == DVASPECT_CONTENT && m_viewport)
            m_viewport->update();
    }

private:
    ~RepaintSink() override = default;

    // Becomes null when the viewport is deleted, so a view change reported later does nothing.
    QPointer<QWidget> m_viewport;
};

ChatDocumentObjects::ChatDocumentObjects(QTextEdit& edit)
    : QObject(&edit)
    , m_edit(edit)
{
    (new RepaintSink(edit.viewport()))->QueryInterface(IID_IAdviseSink, m_sink.ReceiveVoid());
    // From here on this document's layout turns to this object for characters of type kObjectType.
    edit.document()->documentLayout()->registerHandler(kObjectType, this);
}

ChatDocumentObjects::~ChatDocumentObjects()
{
    ReleaseAll();
}

// The map and the format are written last, after the steps that can fail. An early return
// therefore leaves both untouched, and the local pointers release the control.
HRESULT ChatDocumentObjects::Create(const QString& path, QTextCharFormat* format)
{
    ComPtr<IAnimatorFace> face;
    HRESULT hr = CoCreateInstance(CLSID_AnimatorFace, nullptr, IID_IAnimatorFace, face.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    const std::u16string name = path.toStdU16String();
    hr = face->put_FileName(name.c_str());
    if (FAILED(hr))
        return hr;
    ComPtr<IViewObject2> view;
    hr = face->QueryInterface(IID_IViewObject2, view.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    hr = view->SetAdvise(DVASPECT_CONTENT, 0, m_sink.Get());
    if (FAILED(hr))
        return hr;
    const int key = m_nextKey++;
    // The view reference alone keeps the control alive once face goes out of scope.
    m_objects.emplace(key, std::move(view));
    format->setObjectType(kObjectType);
    format->setProperty(kObjectKeyProperty, key);
    // Below the baseline: the picture's bottom sits on the bottom of the line.
    format->setVerticalAlignment(QTextCharFormat::AlignBottom);
    return S_OK;
}

void ChatDocumentObjects::Disconnect(IViewObject2& view)
{
    // A null sink ends the connection, so a control that is still held elsewhere no longer calls
    // the sink.
    view.SetAdvise(0, 0, nullptr);
}

void ChatDocumentObjects::ReleaseUnused()
{
    // A key may stand in several places, as when a picture was copied; its control stays until the
    // last of them is gone. A character that returns after the release, as by undo, finds no
    // control and takes no room.
    std::set<int> inText;
    const QTextDocument* document = m_edit.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.objectType() == kObjectType)
                inText.insert(format.property(kObjectKeyProperty).toInt());
        }
    }
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (inText.contains(it->first)) {
            ++it;
            continue;
        }
        Disconnect(*it->second.Get());
        // erase returns the next entry, so the loop advances here without ++it.
        it = m_objects.erase(it);
    }
}

void ChatDocumentObjects::ReleaseAll()
{
    for (auto& [key, view] : m_objects)
        Disconnect(*view.Get());
    m_objects.clear();
}

IViewObject2* ChatDocumentObjects::Find(const QTextFormat& format) const
{
    const auto it = m_objects.find(format.property(kObjectKeyProperty).toInt());
    return it == m_objects.end() ? nullptr : it->second.Get();
}

// The extent comes in hundredths of a millimetre, 2540 to the inch, so an extent of 2540 is 96
// pixels at 96 dpi. An object that is unknown or gives no extent takes no room.
QSizeF ChatDocumentObjects::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    IViewObject2* view = Find(format);
    SIZEL extent;
    if (!view || FAILED(view->GetExtent(DVASPECT_CONTENT, -1, &extent)))
        return QSizeF(0, 0);
    const QSize dpi = ScreenDpi();
    return QSizeF(HimetricToPixels(extent.cx, dpi.width()), HimetricToPixels(extent.cy, dpi.height()));
}

void ChatDocumentObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                     const QTextFormat& format)
{
    if (IViewObject2* view = Find(format))
        view->Draw(DVASPECT_CONTENT, -1, painter, rect.toRect());
}

QString ComErrorText(HRESULT hr)
{
    static const struct {
        HRESULT code;
        const char* text;
    } kTexts[] = {
        { REGDB_E_CLASSNOTREG, "Class not registered" },
        { CO_E_DLLNOTFOUND, "The library of the class could not be loaded" },
        { CO_E_ERRORINDLL, "The library of the class is not valid" },
        { CLASS_E_CLASSNOTAVAILABLE, "The library does not provide the class" },
        { E_NOINTERFACE, "No such interface supported" },
        { E_OUTOFMEMORY, "Not enough memory" },
        { E_POINTER, "Invalid pointer" },
        { E_INVALIDARG, "The parameter is incorrect" },
    };
    // The unsigned cast with eight padded digits gives codes their usual form: E_POINTER reads
    // "Invalid pointer (0x80004003)".
    const QString code = QStringLiteral("0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
    for (const auto& entry : kTexts) {
        if (entry.code == hr)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(entry.text), code);
    }
    return QStringLiteral("Unspecified error (%1)").arg(code);
}
