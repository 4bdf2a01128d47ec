#pragma once

#include <QHeaderView>

// A list's column header whose first columns are painted over a stretched bitmap background; the
// background of the last of them runs on behind everything to its right.
class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    static constexpr unsigned kBackgroundPicture = 361;
    static constexpr int kBackgroundWidth = 1200;

    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

    // The first count columns are painted by the header itself.
    void SetOwnerDraw(int count);
    int OwnerDrawCount() const { return m_ownerDraw; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    void DrawBackground(QPainter& p, const QRect& section) const;

    int m_ownerDraw = 0;
};
