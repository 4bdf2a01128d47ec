#pragma once

#include "HistoryExport.h"
#include "WindowTable.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <thread>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The worker's report to the backup dialog: wParam 1 when the history was written and taken out of the store.
constexpr UINT WM_HISTORY_EXPORT_DONE = 2024;
// A record file of this size or more makes the program offer the backup.
constexpr qint64 kHistoryBackupThreshold = 5242880;

// 1 while a backup dialog's window exists.
extern std::atomic<int> g_bBackupDialogOpen;

// "备份历史消息": offers to write the whole message history into a text file, and does it on one worker
// thread, which the dialog joins. After a success the exported records leave the store and only closing
// remains; after a failure the user may choose another path and start again. It cannot be closed while
// the export runs.
class CHistoryBackupDlg : public QDialog, public IWindowReceiver {
    Q_OBJECT

public:
    enum : int { IDC_PATH = 1503, IDC_PROMPT = 1504, IDC_CHOOSE = 1989 };

    // people: the names of the user and the partners, copied on the user-interface thread.
    CHistoryBackupDlg(std::uint32_t uid, HistoryPeople people, QWidget* parent = nullptr);
    ~CHistoryBackupDlg() override;

    void OnChoosePath();
    static void OnToggleBackupPrompt();
    void OnExportDone(int result);
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void accept() override;
    void reject() override;

    QString m_strSavePath;
    QString m_strHistoryFile;
    bool m_bExporting = false;

    QPushButton* Button(int id) const;
    QLineEdit& PathEdit() const { return *m_pathEdit; }
    QCheckBox& PromptBox() const { return *m_promptBox; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool RefuseWhileExporting();
    void SetControlsForExport(bool exporting);
    void JoinWorker();

    CWindowRegistration m_registration{*this, *this};
    std::uint32_t m_uid;
    HistoryPeople m_people;
    std::thread m_worker;
    QLineEdit* m_pathEdit;
    QCheckBox* m_promptBox;
    QPushButton* m_startButton;
    QPushButton* m_chooseButton;
    QPushButton* m_cancelButton;
};
