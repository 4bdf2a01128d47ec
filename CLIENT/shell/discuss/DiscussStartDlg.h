#pragma once

#include <QDialog>

class QLineEdit;

// "发起多人讨论组": asks the name of a new discussion. Modal; after Accepted, Name() holds it (GBK).
class CDiscussStartDlg : public QDialog {
public:
    enum : int { IDC_NAME = 1034 };
    static constexpr int kNameLimit = 60;

    explicit CDiscussStartDlg(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return m_name; }
    std::string Name() const;
    void OnCreate();

private:
    QLineEdit* m_name;
};
