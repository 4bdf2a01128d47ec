#pragma once

#include <QWidget>

class QLabel;

// The top of the main window with the signed-in user: the sign line with the presence text beside it
// and the signature below. A click on the presence text asks for the status menu.
class COwnStatusHeader : public QWidget {
    Q_OBJECT

public:
    explicit COwnStatusHeader(QWidget* parent = nullptr);

    void SetSignLine(const QString& text);
    // Shown in brackets; empty hides it.
    void SetStatusText(const QString& text);
    void SetContentLine(const QString& text);

    QString SignLine() const;
    QString StatusText() const { return m_status; }
    QString ContentLine() const;
    QLabel* StatusLabel() const { return m_statusLabel; }

signals:
    void StatusClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_signLabel;
    QLabel* m_statusLabel;
    QLabel* m_contentLabel;
    QString m_status;
};
