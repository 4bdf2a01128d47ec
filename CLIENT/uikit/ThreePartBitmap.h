#pragma once

#include <QImage>
#include <QPainter>

// A picture cut into three parts (left, middle, right or top, middle, bottom) that is drawn at any
// length by keeping both ends and tiling the middle.
class CThreePartBitmap {
public:
    CThreePartBitmap() = default;
    virtual ~CThreePartBitmap() = default;

    // Records the cuts and orientation and splits the numbered skin picture; true when it was found.
    bool LoadFromResource(unsigned id, int firstCut, int secondCut, bool horizontal);
    // The same from a picture already in memory.
    bool LoadFromImage(const QImage& source, int firstCut, int secondCut, bool horizontal);
    // Cuts source into the three parts; cuts outside 0 <= first <= second <= length leave it empty.
    void Split(const QImage& source);
    void Draw(QPainter* dc, int x, int y, int w, int h) const;

    bool IsLoaded() const { return !m_first.isNull() || !m_middle.isNull() || !m_last.isNull(); }
    const QImage& First() const { return m_first; }
    const QImage& Middle() const { return m_middle; }
    const QImage& Last() const { return m_last; }

private:
    // Composes the parts along one axis into a strip of the given length.
    QImage Compose(int length) const;

    bool m_horizontal = true;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    QImage m_middle;
    QImage m_first;
    QImage m_last;
    int m_firstCut = 0;
    int m_secondCut = 0;
};
