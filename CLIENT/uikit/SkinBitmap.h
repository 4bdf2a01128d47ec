#pragma once

#include "InterfaceColors.h"

#include <QImage>
#include <QPainter>
#include <QString>

// A skin picture that remembers where it came from (a numbered skin resource or a file under the
// program folder), loads itself again when dropped, and draws plainly, stretched or with a
// transparent colour.
class CSkinBitmap {
public:
    struct Header {
        int width = 0;
        int height = 0;
        qsizetype bytesPerLine = 0;
        int bitsPerPixel = 0;
    };

    bool LoadFromResource(unsigned id, bool replace);
    // Loads a picture file named relative to the program folder.
    bool LoadFromFile(const QString& relativePath, bool replace);
    // Loads a picture file by absolute or program-relative path.
    bool LoadFromPath(const QString& path, bool replace);
    // Reads an uncompressed BMP with a 40-byte information header; the held picture is always
    // replaced on success. Does not make the object reloadable.
    bool LoadBmpFile(const QString& path, bool replace);

    // Loads again from the recorded source when the picture was dropped; true when one is held.
    bool EnsureLoaded();
    // Drops the picture (as deleting its handle would); a reloadable object gets it back on the next draw.
    void DeleteObject() { m_bitmap = QImage(); }

    bool Draw(QPainter* dc, int x, int y);
    bool DrawStretched(QPainter* dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh);
    void DrawTransparent(QPainter* dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, COLORREF key);

    bool IsLoaded() const { return !m_bitmap.isNull(); }
    const QImage& Image() const { return m_bitmap; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const Header& GetHeader() const { return m_header; }
    const QString& FilePath() const { return m_filePath; }
    unsigned ResourceId() const { return m_resourceId; }

private:
    bool Attach(QImage image);

    QImage m_bitmap;
    int m_height = 0;
    int m_width = 0;
    bool m_reloadable = false;
    Header m_header;
    QString m_filePath;
    unsigned m_resourceId = 0;
};

// Decodes a picture file into an image; null when it cannot be read or decoded (logged once by name).
QImage LoadToolbarIcon(const QString& path);
// Decodes the numbered skin resource; null when it is unknown or its file is missing or damaged.
QImage LoadSkinResource(unsigned id);
