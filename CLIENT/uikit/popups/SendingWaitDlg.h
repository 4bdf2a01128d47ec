#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The small captionless box shown while a message or request is being sent. The keyboard cannot close it;
// its owner closes it when the work is done.
class CSendingWaitDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDC_WAIT_TEXT = 1516;
    static constexpr int kMinTextBytes = 4;

    explicit CSendingWaitDlg(QWidget* parent = nullptr);

    // The text the box shows from its next opening on; texts under 4 GBK bytes keep the standard one.
    void SetMessageText(const QString& text);
    QString ShownText() const;
    // Opens the box modal to its owner and centred over it, without blocking the caller.
    void Start();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();

    QLabel* m_text;
    QString m_message;
};
