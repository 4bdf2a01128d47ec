#pragma once

#include <QDialog>

class CIconListBox;
class CQuickReplyPage;
class QPushButton;

// The quick-reply settings window ("设置"): one category at the left and the page of the replies beside it.
// "确定" stores the user's own replies and closes, "关闭" closes without storing. The window deletes
// itself once closed.
class CQuickReplyDlg : public QDialog {
    Q_OBJECT

public:
    explicit CQuickReplyDlg(QWidget* parent = nullptr);

    CQuickReplyPage* Page() const { return m_page; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CloseButton() const { return m_btnClose; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnOk();

    CIconListBox* m_categories = nullptr;
    CQuickReplyPage* m_page = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnClose = nullptr;
};
