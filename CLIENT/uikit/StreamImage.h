#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A picture file of any format Qt reads, kept with the bytes it was decoded from.
class CStreamImage {
public:
    CStreamImage() = default;
    virtual ~CStreamImage();
    CStreamImage(const CStreamImage&) = delete;
    CStreamImage& operator=(const CStreamImage&) = delete;

    // Reads the file; true when it was read (or something is already held). A picture that does
    // not decode shows later as a null GetHBitmap.
    bool Load(const QString& path);
    // A copy of the decoded picture; null when nothing is held or it did not decode.
    QImage GetHBitmap() const;
    void Release();

private:
    QImage m_bitmap;
    QByteArray m_stream;
};
