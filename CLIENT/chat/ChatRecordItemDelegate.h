#pragma once

#include <QStyledItemDelegate>

class QTextDocument;

// Draws a record of the records panel as the chat views show it: its built-in emoticon codes as their pictures.
class CChatRecordItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The record's text laid out at that width, each emoticon code a picture.
    static void Fill(QTextDocument& document, const QString& text, const QFont& font, int width);
};
