#pragma once

#include "BriefcaseTransfer.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "我的公文包": the documents already downloaded into the save folder, and the query, download and
// delete operations of the briefcase service on worker threads. Every worker result reaches the window
// as a queued call; closing stops the workers and waits for them before the window goes.
class CBriefcaseDlg : public QDialog, public IBriefcaseSink {
    Q_OBJECT

public:
    // The user's nick by uid (contacts, unknown users, blacklist), empty when unknown.
    using NameLookup = std::function<std::string(std::uint32_t)>;
    // The nicks of every known user, for the workers.
    using NameSnapshot = std::function<std::map<std::uint32_t, std::string>()>;

    CBriefcaseDlg();
    ~CBriefcaseDlg() override;

    void SetMainWnd(std::function<bool()> signedIn, NameLookup lookup, NameSnapshot snapshot);
    // Builds the window: save folders, list, local documents; a query when the folder is there.
    void Create();

    void StartQueryThread();
    void StartDownload();
    void SetStatusText(const QString& text);
    void AddDocumentRow(const QString& time, std::uint32_t senderUid, const QString& path);
    // The save folder of the settings and whether it holds its property folder.
    bool EnsureSaveFolders();

    QString StatusText() const;
    QString RenameNotice() const;
    QTreeWidget& DocumentList() { return *m_list; }
    QPushButton* Button(int id) const;
    bool IsClosing() const override { return m_bClosing; }
    // How long the workers wait; tests shorten it.
    void SetTimings(const BriefcaseTimings& timings) { m_timings = timings; }

    // IBriefcaseSink: called from the workers, handed to the window's thread.
    void ShowTransferStatus(int code) override;
    void DocumentSaved(const BriefcaseDocument& document) override;
    void DocumentRenamed(const std::string& name, int number) override;
    void QueryAgain() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct Entry {
        QString time;
        QString senderName;
        QString path;
        std::uint32_t senderUid = 0;
    };

    void StartWorker(void (*procedure)(const BriefcaseJob&, IBriefcaseSink&));
    void ReapWorkers();
    void StopWorkers();
    BriefcaseJob MakeJob() const;
    std::string SaveFolder() const;
    void OnTransferStatus(int code);
    void LoadLocalDocuments();
    void ShowEntries(std::vector<Entry> entries);
    QString SelectedPath() const;
    void OnOpenDocument();
    void OnDeleteDocument();
    void OnDeleteAll();
    void OnOpenFolder();
    void OnSettings();
    void OnListMenu(const QPoint& at);
    QPushButton* AddButton(int id, const QString& text);
    // Runs on the window's thread unless it is closing.
    void Post(std::function<void()> call);

    std::function<bool()> m_signedIn;
    NameLookup m_lookup;
    NameSnapshot m_snapshot;
    std::atomic<bool> m_bClosing{false};
    int m_nRowCounter = 0;
    int m_bFolderFound = 0;
    BriefcaseTimings m_timings;
    std::vector<Worker> m_workers;
    std::vector<std::pair<int, QPushButton*>> m_buttons;
    QTreeWidget* m_list;
    QLabel* m_status;
    QLineEdit* m_renameNotice;
};
