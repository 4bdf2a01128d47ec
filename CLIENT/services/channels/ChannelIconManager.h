#pragma once

#include "ChannelEntry.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// The announced web channels and their tab icons. Each channel's icon is fetched over HTTP on a loop thread
// of its own, written to "skins/TagIcon/channel_<number>.ico" and then handed to this object on the
// interface thread, which loads it, keeps it in the entry and tells the icon handler (the main window puts
// it on the channel's tab). Every failure keeps the default icon and is logged.
class CChannelIconManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 5;
    static constexpr int kMaxIconBytes = 1024 * 1024;

    CChannelIconManager();
    ~CChannelIconManager() override;

    ChannelEntry& AddEntry(std::unique_ptr<ChannelEntry> entry);
    const QIcon& GetDefaultIcon() const { return m_defaultIcon; }
    ChannelEntry* FindEntry(int number) const;
    std::size_t Count() const { return m_entries.size(); }
    const std::vector<std::unique_ptr<ChannelEntry>>& Entries() const { return m_entries; }

    // Starts fetching the entry's icon; nothing without a page or icon address. Failures are logged only.
    void StartChannelIconDownload(const ChannelEntry& entry);

    void SetIconHandler(std::function<void(ChannelEntry&)> handler) { m_iconHandler = std::move(handler); }
    // Time allowed for each request's first answer byte.
    void SetRequestTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    friend struct ChannelIconDownload;
    // On the interface thread: the icon file of a channel was written (path), or the fetch failed (empty).
    void OnIconFetched(int number, const QString& path);

    std::vector<std::unique_ptr<ChannelEntry>> m_entries;
    QIcon m_defaultIcon;
    std::function<void(ChannelEntry&)> m_iconHandler;
    int m_timeoutMs;
};
