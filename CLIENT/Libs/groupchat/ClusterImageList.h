#pragma once

#include <QImage>

#include <vector>

#include <QString>

// A list of square images cut from one strip picture of the library's resources; the strip's white shows
// through. By default the group windows' 20 x 20 images.
class ClusterImageList {
public:
    static constexpr int kImageSize = 20;
    // The member list's 18 x 18 icons: the role and presence marks of its rows.
    static constexpr int kMemberIconSize = 18;
    static const QString kMemberIcons;

    ClusterImageList();
    ClusterImageList(const QString& picture, int size);

    // Cuts the strip into images; false (and an empty list) when the picture cannot be read.
    bool Load();
    int Size() const { return m_size; }
    int Count() const { return static_cast<int>(m_images.size()); }
    // The image at index; a null image outside the list.
    QImage Image(int index) const;

private:
    QString m_picture;
    int m_size;
    std::vector<QImage> m_images;
};
