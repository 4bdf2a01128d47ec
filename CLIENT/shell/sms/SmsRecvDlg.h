#pragma once

#include "SideWindowEntry.h"

#include <QDialog>

#include <cstdint>

class ISideWindows;
class QObject;
class CThemedButton;
class QLineEdit;
class QPlainTextEdit;

// "接收到的短信": one received short message, its sender's account, name and mobile number and the text.
// Any number can be open; the main window keeps each under its window number, and the window leaves that
// list and deletes itself when it is closed ("回复" closes it too).
class CSmsRecvDlg : public QDialog {
    Q_OBJECT

public:
    // Longer texts are cut to this many characters.
    static constexpr int kMaxContent = 500;
    static constexpr int kMaxField = 64;

    explicit CSmsRecvDlg(QWidget* parent = nullptr);
    ~CSmsRecvDlg() override;

    void SetSideWindows(ISideWindows* list, QObject* holder);
    void SetKey(std::uint32_t key) { m_entry.SetKey(key); }
    std::uint32_t Key() const { return m_entry.Key(); }
    // Fills the form from a message's "src", "srcname", "mobile" and "content"; missing fields stay empty.
    void ShowMessage(const char* message);

    QString FieldText(int id) const;
    CThemedButton* CloseButton() const { return m_closeButton; }
    CThemedButton* ReplyButton() const { return m_replyButton; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    SideWindowEntry m_entry;
    CThemedButton* m_closeButton;
    CThemedButton* m_replyButton;
    QLineEdit* m_account;
    QLineEdit* m_name;
    QLineEdit* m_mobile;
    QPlainTextEdit* m_content;
};
