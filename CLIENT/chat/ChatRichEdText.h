#pragma once

// What the chat control's files share about its document: the properties of embedded objects and the
// conversions between chat text and document text.

#include "ChatRichEd.h"

#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <string>
#include <string_view>

namespace chatdoc {

constexpr int kValueProperty = QTextFormat::UserProperty + 1;
constexpr int kKindProperty = QTextFormat::UserProperty + 3;
// A picture reads back as this one byte, so its position in the text stays one character.
constexpr char kPicturePlaceholder = '?';

inline ChatObjectKind KindOf(const QTextFormat& format)
{
    return static_cast<ChatObjectKind>(format.property(kKindProperty).toInt());
}

inline int ValueOf(const QTextFormat& format)
{
    return format.property(kValueProperty).toInt();
}

// Chat texts arrive with "\r\n" or "\n" line breaks; the document keeps one paragraph break for either.
QString ToDocumentText(std::string_view gbk);
// Document text as chat text: "\r\n" line breaks, GBK.
std::string ToChatText(QString text);

// Leaves the document's undo history alone while a change is made that the user did not type.
class NoUndoStep {
public:
    explicit NoUndoStep(QTextDocument* document) : m_document(document), m_was(document->isUndoRedoEnabled())
    {
        m_document->setUndoRedoEnabled(false);
    }
    ~NoUndoStep() { m_document->setUndoRedoEnabled(m_was); }
    NoUndoStep(const NoUndoStep&) = delete;
    NoUndoStep& operator=(const NoUndoStep&) = delete;

private:
    QTextDocument* m_document;
    bool m_was;
};

} // namespace chatdoc
