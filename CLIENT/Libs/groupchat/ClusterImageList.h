#pragma once

#include <QImage>

#include <vector>

// The group windows' list of 20 x 20 images, cut from one strip picture of the library's resources; the
// strip's white shows through.
class ClusterImageList {
public:
    static constexpr int kImageSize = 20;

    // Cuts the strip into images; false (and an empty list) when the picture cannot be read.
    bool Load();
    int Count() const { return static_cast<int>(m_images.size()); }
    // The image at index; a null image outside the list.
    QImage Image(int index) const;

private:
    std::vector<QImage> m_images;
};
