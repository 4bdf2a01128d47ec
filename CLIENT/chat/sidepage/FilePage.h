#pragma once

#include "FileTransSubPage.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IChatSideOwner;
class QLabel;
struct DirectTransferSession;

// The "文件发送" tab of the chat side page: one item per file moved with the peer. Items of the older
// paths (file exchange, TCP sessions) are stacked, only the newest showing; items of the transfer engine
// stand one under the other.
class CFilePage : public QWidget {
    Q_OBJECT

public:
    explicit CFilePage(IChatSideOwner* owner, QWidget* parent = nullptr);
    ~CFilePage() override;

    void SetPeerUid(std::uint32_t uid) { m_nPeerUid = uid; }
    // Told when the last engine item went (the side page goes back to its first tab).
    void SetEmptiedHandler(std::function<void()> handler) { m_onEmptied = std::move(handler); }

    void AddSessionItem(DirectTransferSession* session, std::uint32_t serial);
    void AddFexItem(const FexItemSpec& spec);
    void RemoveItem(std::uint32_t serial);
    void DropItem(std::uint32_t serial);
    void AddSendItem(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial);
    void AddRecvItem(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial);
    void RemoveSendItem(std::int32_t serial);
    void RemoveRecvItem(std::int32_t serial);
    int GetCount() const { return static_cast<int>(m_directItems.size()); }
    int GetStackedCount() const { return m_nStackedCount; }
    void CancelAll();

    // From the items.
    IChatSideOwner* Owner() const { return m_pOwner; }
    void OnStackedItemEnded(CFileTransSubPage* item, int code);
    // Frees the engine entry of serial and kind (1 sending, 2 receiving) and moves the items below it up.
    void RemoveDirectEntry(std::int32_t serial, int kind);

    // The engine items from top to bottom, and the visible stacked item (tests, screenshots).
    std::vector<CFileTransSubPage*> DirectItems() const;
    CFileTransSubPage* CurrentItem() const { return m_pCurrentItem; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct StackedEntry {
        std::uint16_t number = 0;
        std::uint32_t serial = 0;
        QPointer<CFileTransSubPage> item;
    };
    struct DirectEntry {
        QPointer<CFileTransSubPage> item;
        std::uint32_t peerUid = 0;
        std::int32_t serial = 0;
        int kind = 0;
    };

    CFileTransSubPage* AddStacked(std::uint32_t serial);
    void EraseStacked(std::uint32_t serial, bool closeItem);
    void AddDirect(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial, int kind);
    void PlaceDirectItems();
    void RemoveDirectItem(std::int32_t serial, int kind);

    IChatSideOwner* m_pOwner;
    QLabel* m_stcCaption;
    std::vector<StackedEntry> m_stackedItems;
    std::uint32_t m_nCurrentSerial = 0;
    std::uint16_t m_nCurrentNumber = 0;
    QPointer<CFileTransSubPage> m_pCurrentItem;
    std::uint32_t m_nPeerUid = 0;
    int m_nStackedCount = 0;
    std::vector<DirectEntry> m_directItems;
    int m_nItemHeight = CFileTransSubPage::kHeight;
    std::function<void()> m_onEmptied;
};
