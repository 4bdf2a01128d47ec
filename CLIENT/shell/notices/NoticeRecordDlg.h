#pragma once

#include <QDialog>

#include <cstdint>
#include <list>
#include <string>

class CNoticeController;
class CSkinListCtrl;
class CThemedButton;
class QTreeWidgetItem;

// "通知记录": the notices the store keeps for the signed-in user, newest first, with their date and
// content. A row can be deleted, all of them at once after a question, and a double click opens the
// notice in a viewer. Modeless, one at a time (the main window keeps it); it deletes itself when closed.
class CNoticeRecordDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr std::size_t kReadBuffer = 2048;

    struct NoticeEntry {
        std::uint32_t number = 0;
        std::string content;
    };

    explicit CNoticeRecordDlg(QWidget* parent = nullptr);
    ~CNoticeRecordDlg() override;

    // The controller that keeps the window and opens its notices; it outlives the window.
    void SetNotices(CNoticeController* notices);
    bool Create();

    void LoadNotices(std::uint32_t uid);
    // A stored notice text; one without "tid", "type", "content" or "timenow" is left out.
    void AddNoticeRecord(const char* text, std::uint32_t number);
    void InsertNoticeRow(const QString& date, const QString& content, std::uint32_t number);

    void OnDeleteSelected();
    void OnDeleteAll();
    void OnOpenRow(QTreeWidgetItem* row);

    CSkinListCtrl& List() const { return *m_list; }
    const std::list<NoticeEntry>& Entries() const { return m_entries; }
    CThemedButton* Button(int id) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Forget();

    CNoticeController* m_notices = nullptr;
    CThemedButton* m_closeButton;
    CThemedButton* m_deleteAllButton;
    CThemedButton* m_deleteButton;
    CSkinListCtrl* m_list;
    std::list<NoticeEntry> m_entries;
    bool m_bForgotten = false;
};
