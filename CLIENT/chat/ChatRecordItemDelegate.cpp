/*
 * Draws a record as a rich text document laid over the normal item. Fill builds the document,
 * swapping emoticon codes for images, and both paint and sizeHint call it, so a picture takes the
 * same room when measured and when drawn. Each call makes its own document and keeps nothing.
 */
#include "ChatRecordItemDelegate.h"

#include "AppFolder.h"
#include "EmoticonCodes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace {

constexpr int kEmoticonSize = 20;
constexpr int kCodeLength = 4;

// The built-in emoticon whose code starts at the place, else -1.
int EmoticonAt(const QString& text, qsizetype at)
{
    // A code needs four characters, so a slash among the last three cannot start one.
    if (at + kCodeLength > text.size() || text[at] != QLatin1Char('/'))
        return -1;
    return FindEmoticonCode(text.mid(at, kCodeLength).toStdString());
}

} // namespace

void CChatRecordItemDelegate::Fill(QTextDocument& document, const QString& text, const QFont& font, int width)
{
    document.clear();
    document.setDefaultFont(font);
    document.setDocumentMargin(2);
    document.setTextWidth(width);
    QTextCursor cursor(&document);
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int index = EmoticonAt(text, i);
        if (index < 0)
            continue;
        cursor.insertText(text.mid(from, i - from));
        QTextImageFormat picture;
        picture.setName(QString::fromStdString(GetAppPath("face/" + std::to_string(index) + ".gif")));
        picture.setWidth(kEmoticonSize);
        picture.setHeight(kEmoticonSize);
        cursor.insertImage(picture);
        // With a code at 2, i becomes 5 here and 6 by the loop's step, and from is 6, the first
        // character after the code.
        i += kCodeLength - 1;
        from = i + 1;
    }
    cursor.insertText(text.mid(from));
}

void CChatRecordItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QString text = item.text;
    // The style draws the background and selection; with the text left in, it would show beneath
    // the document's.
    item.text.clear();
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    QTextDocument document;
    Fill(document, text, item.font, item.rect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = item.palette;
    // The document takes its text colour from this palette, so a selected row needs the
    // highlighted colour put in.
    if (item.state & QStyle::State_Selected)
        context.palette.setColor(QPalette::Text, item.palette.color(QPalette::HighlightedText));
    painter->save();
    painter->translate(item.rect.topLeft());
    // The origin now sits at the row's corner, so the clip starts at 0,0; it keeps a tall document
    // off the neighbouring rows.
    painter->setClipRect(item.rect.translated(-item.rect.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize CChatRecordItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QTextDocument document;
    // The wrapping width comes from the view where there is one, less 4 and never under 20: a view
    // 300 wide gives 296.
    const int width = item.widget ? item.widget->width() : item.rect.width();
    Fill(document, item.text, item.font, std::max(width - 4, 20));
    return QSize(static_cast<int>(document.idealWidth()), static_cast<int>(document.size().height()));
}
