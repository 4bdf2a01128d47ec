#pragma once

#include <QWidget>

class QLabel;

// Covers the contact tree with "正在从服务器上获得信息" while the main window waits for the lists from the
// server. Created hidden.
class CViewBeforePage : public QWidget {
    Q_OBJECT

public:
    explicit CViewBeforePage(QWidget* parent);

    QLabel* Text() const { return m_text; }
    static QString WaitingText();

private:
    QLabel* m_text = nullptr;
};
