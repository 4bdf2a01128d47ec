#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The small box without a caption that stands over a window while it sends to several recipients. Keys do
// not close it; its owner does when the sending is done.
class CSendingWaitDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSendingWaitDlg(QWidget* parent);

    // Replaces the standard text when shown, for texts of four bytes (GBK) or more.
    void SetMessageText(const QString& text) { m_text = text; }
    QString ShownText() const;
    // Shows the box modal to its parent window without blocking the caller.
    void Start();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
    QLabel* m_label;
};
