#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

// Asks for the text of one quick reply ("设置"): "确定" only while the box holds text; Enter starts a new line.
class CQuickReplyEditDlg : public QDialog {
    Q_OBJECT

public:
    enum : int { IDC_OK = 1997, IDC_TEXT = 1536 };
    static constexpr int kMaxCharacters = 100;
    static constexpr std::size_t kMaxBytes = 120;

    // text: GBK, the reply to change, or empty for a new one.
    explicit CQuickReplyEditDlg(const std::string& text, QWidget* parent = nullptr);

    // The text given on OK, GBK, cut at kMaxBytes on a whole character.
    const std::string& Text() const { return m_text; }
    QPlainTextEdit* Edit() const { return m_edit; }
    QPushButton* OkButton() const { return m_btnOk; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTextChanged();
    void OnOk();

    std::string m_text;
    QPlainTextEdit* m_edit = nullptr;
    QPushButton* m_btnOk = nullptr;
};
