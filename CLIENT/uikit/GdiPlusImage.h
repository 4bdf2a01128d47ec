#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>

// A still picture with its pixel size, drawn scaled into a rectangle.
class CGdiPlusImage {
public:
    CGdiPlusImage() = default;
    virtual ~CGdiPlusImage() = default;
    CGdiPlusImage(const CGdiPlusImage&) = delete;
    CGdiPlusImage& operator=(const CGdiPlusImage&) = delete;

    // Reads and decodes the file (relative paths under the program folder); false when a picture
    // is already held, or the file cannot be read or decoded.
    bool Load(const QString& path);
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    const QString& GetPath() const { return m_path; }

    // Draws the source rectangle scaled into the destination; false when nothing is held.
    bool Draw(QPainter* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const;
    void Release();

    // Writes the picture as a JPEG file of quality 90; relative paths go under the program folder.
    // Returns whether the file was written.
    static bool SaveAsJpeg(const QImage& bitmap, const QString& path);

private:
    QImage m_bitmap;
    QByteArray m_stream;
    unsigned m_width = 0;
    unsigned m_height = 0;
    QString m_path;
};
