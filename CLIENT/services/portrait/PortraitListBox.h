#pragma once

#include <QListWidget>
#include <QString>

#include <memory>
#include <vector>

class CGdiPlusImage;

// The head image list: each row a picture 45 pixels high beside its name, the selected row tinted.
class CPortraitListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kPictureWidth = 45;
    static constexpr int kPictureLeft = 10;
    // Row data: 1 for a system head, 0 for an own image.
    static constexpr int kKindRole = Qt::UserRole;

    explicit CPortraitListBox(QWidget* parent = nullptr);
    ~CPortraitListBox() override;

    // The row index; the picture is read from path (relative paths under the program folder).
    int AddItem(const QString& name, const QString& path, int kind);
    void DeleteItem(int row);
    void ResetContent();
    QString GetItemName(int row) const;
    QString GetItemPath(int row) const;
    int GetItemKind(int row) const;
    // The picture of a row; null when it could not be read.
    const CGdiPlusImage* GetItemPicture(int row) const;

private:
    struct Entry {
        QString name;
        QString path;
        std::unique_ptr<CGdiPlusImage> picture;
    };
    std::vector<Entry> m_entries;
};
