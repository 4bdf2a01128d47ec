#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTextEdit;
class CThemedButton;

// The file part of the group send window: the file, a remark, how long to wait for each answer and how
// many recipients get the file at once.
class CGroupFilePickPanel : public QWidget {
    Q_OBJECT

public:
    enum : int { IDC_PATH = 3001, IDC_BROWSE = 3002, IDC_REMARK = 3004, IDC_PARALLEL = 3030, IDC_WAIT = 3031 };
    static constexpr int kPathLimit = 261;
    static constexpr int kRemarkLimit = 599;

    // A stored value outside a list's range selects the list's second entry.
    CGroupFilePickPanel(int parallel, int waitMinutes, QWidget* parent);

    QString Path() const;
    QString Remark() const;
    int WaitMinutes() const;
    int Parallel() const;
    // The open-file dialog; an empty file is refused and the dialog opens again.
    void Browse();

    QLineEdit* PathEdit() const { return m_path; }
    QTextEdit* RemarkEdit() const { return m_remark; }
    QComboBox* WaitList() const { return m_wait; }
    QComboBox* ParallelList() const { return m_parallel; }
    CThemedButton* BrowseButton() const { return m_browse; }

Q_SIGNALS:
    // Enter outside the path and remark edits.
    void sendAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_path;
    CThemedButton* m_browse;
    QTextEdit* m_remark;
    QComboBox* m_wait;
    QComboBox* m_parallel;
};
