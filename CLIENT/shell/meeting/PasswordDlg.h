#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

// "请输入密码": the password of a room that asks for one. The edit shows only masks and takes at most 16
// characters; the caller takes the text once and the dialog forgets it.
class CPasswordDlg : public QDialog {
public:
    static constexpr int kMaxPassword = 16;
    static constexpr int kMaxPrompt = 100;

    explicit CPasswordDlg(QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    // The line above the edit (at most 100 characters of it).
    void SetPrompt(const QString& text);
    // The typed password (GBK); the edit is emptied.
    std::string TakePassword();

    QLineEdit* PasswordEdit() const { return m_edit; }
    QLabel* PromptLabel() const { return m_prompt; }

private:
    QLineEdit* m_edit = nullptr;
    QLabel* m_prompt = nullptr;
};
