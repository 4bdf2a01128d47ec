/*
 * Shows chat records as two-line rows in a frameless window below its owner. AddItem stores the
 * caller's key with its row; that key goes back through onQuote on a double click and through
 * onDrop when KeepNewest removes the row. AddItem does not enforce kMaxItems; that takes a call to
 * KeepNewest.
 */
#include "ChatRecordsPanel.h"

#include "ChatRecordItemDelegate.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kPanelHeight = 220;

} // namespace

CChatRecordsPanel::CChatRecordsPanel(QWidget* owner, std::function<void(quintptr)> onQuote)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint), m_list(new QListWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setWordWrap(true);
    m_list->setAlternatingRowColors(true);
    // Emoticons show as their pictures, as in the chat views.
    m_list->setItemDelegate(new CChatRecordItemDelegate(m_list));
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [onQuote](QListWidgetItem* item) { onQuote(item->data(kKeyRole).value<quintptr>()); });
    FollowOwner();
}

void CChatRecordsPanel::FollowOwner()
{
    const QWidget* owner = parentWidget();
    if (!owner)
        return;
    const QRect frame = owner->frameGeometry();
    // QRect::bottom() is top + height - 1, so a frame at top 100 with height 400 gives 499 and the
    // panel starts at 500.
    setGeometry(frame.left(), frame.bottom() + 1, frame.width(), kPanelHeight);
}

void CChatRecordsPanel::AddItem(const QString& nameLine, const QString& text, quintptr key)
{
    auto* item = new QListWidgetItem(nameLine + QLatin1Char('\n') + text, m_list);
    item->setData(kKeyRole, QVariant::fromValue(key));
    m_list->scrollToBottom();
}

void CChatRecordsPanel::KeepNewest(const std::function<void(quintptr)>& onDrop)
{
    while (m_list->count() > kMaxItems) {
        // takeItem gives up the list's ownership; the unique_ptr frees the row after onDrop has
        // its key.
        std::unique_ptr<QListWidgetItem> oldest(m_list->takeItem(0));
        onDrop(oldest->data(kKeyRole).value<quintptr>());
    }
}

void CChatRecordsPanel::Clear()
{
    m_list->clear();
}

int CChatRecordsPanel::Count() const
{
    return m_list->count();
}
