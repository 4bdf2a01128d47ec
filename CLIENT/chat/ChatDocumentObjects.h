#pragma once

#include "IAnimatorFace.h"

#include <QObject>
#include <QString>
#include <QTextObjectInterface>

#include <map>

class QTextCharFormat;
class QTextEdit;

// The picture objects embedded in a chat control's text: one picture control per picture, made through
// its class id with only its file name set. The document lays an object out by the control's extent and
// has the control draw it; the control's view changes (animation steps) repaint the text.
class ChatDocumentObjects final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;

    explicit ChatDocumentObjects(QTextEdit& edit);
    ~ChatDocumentObjects() override;
    ChatDocumentObjects(const ChatDocumentObjects&) = delete;
    ChatDocumentObjects& operator=(const ChatDocumentObjects&) = delete;

    // Makes the object for the picture file at path and the character format that embeds it;
    // on failure the result of the step that failed, and nothing is kept.
    HRESULT Create(const QString& path, QTextCharFormat* format);
    // Releases the objects whose characters have left the document (trimmed or cleared text).
    void ReleaseUnused();
    void ReleaseAll();
    int Count() const { return static_cast<int>(m_objects.size()); }

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    class RepaintSink;

    IViewObject2* Find(const QTextFormat& format) const;
    static void Disconnect(IViewObject2& view);

    QTextEdit& m_edit;
    ComPtr<IAdviseSink> m_sink;
    std::map<int, ComPtr<IViewObject2>> m_objects;
    int m_nextKey = 1;
};

// A readable text for a COM result, as a message box shows it.
QString ComErrorText(HRESULT hr);
