#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;

// The panel under a chat window that lists the newest chat records with the peer, one name line and one
// text each; a double click quotes the record.
class CChatRecordsPanel : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxItems = 50;

    // onQuote gets the key of a double-clicked item.
    CChatRecordsPanel(QWidget* owner, std::function<void(quintptr)> onQuote);

    void AddItem(const QString& nameLine, const QString& text, quintptr key);
    // Drops the oldest items beyond the most kept; each dropped key goes to onDrop.
    void KeepNewest(const std::function<void(quintptr)>& onDrop);
    void Clear();
    int Count() const;
    QListWidget* List() const { return m_list; }
    // Directly under the owner, as wide as it.
    void FollowOwner();

private:
    QListWidget* m_list;
};
