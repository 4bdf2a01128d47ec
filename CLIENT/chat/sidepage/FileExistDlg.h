#pragma once

#include <QDialog>

#include <cstdint>

class CThemedButton;
class QLabel;

// Asks what to do with a file being received over one that exists: continue the earlier download (1),
// overwrite it (2) or choose another place (0). Closing the window answers -1. Every way out ends the
// dialog the same way, so callers read the answer only from GetChoice.
class CFileExistDlg : public QDialog {
    Q_OBJECT

public:
    enum : int { IDC_CONTINUE = 1, IDC_NEW_PATH = 2, IDC_OVERWRITE = 1983, IDC_SIZES = 1415 };
    enum Choice : int { kClosed = -1, kNewPath = 0, kContinue = 1, kOverwrite = 2 };

    explicit CFileExistDlg(QWidget* parent = nullptr);

    // Before the dialog runs.
    void SetSizes(std::int64_t toReceive, std::int64_t onDisk);
    int GetChoice() const { return m_nChoice; }
    QString SizesText() const;

    CThemedButton* ContinueButton() const { return m_btnContinue; }
    CThemedButton* OverwriteButton() const { return m_btnOverwrite; }
    CThemedButton* NewPathButton() const { return m_btnNewPath; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Choose(int choice);

    CThemedButton* m_btnContinue;
    CThemedButton* m_btnNewPath;
    CThemedButton* m_btnOverwrite;
    QLabel* m_stcSizes;
    int m_nChoice = kClosed;
    std::int64_t m_nToReceive = 0;
    std::int64_t m_nOnDisk = 0;
};
