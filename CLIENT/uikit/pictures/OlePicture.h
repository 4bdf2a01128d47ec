#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

// One picture read from a file, measured in pixels and drawn into a rectangle (at its natural size when the
// rectangle is all zero).
class COlePicture {
public:
    // False when the file cannot be opened; a file that is no picture gives true and no picture (logged).
    bool LoadFromFile(const QString& path);
    // 0 by 0 without a picture.
    QSize GetSizeInPixels() const;
    // Draws into (left, top)-(right, bottom); always true.
    bool Render(QPainter* dc, int left, int top, int right, int bottom) const;
    void Free() { m_picture = QImage(); }
    bool HasPicture() const { return !m_picture.isNull(); }

private:
    QImage m_picture;
};
