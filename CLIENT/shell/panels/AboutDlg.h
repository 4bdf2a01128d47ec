#pragma once

#include "SkinDialog.h"

class CThemedButton;
class QLabel;
class QPlainTextEdit;

// "关于 <product>": the product name, the client version and a short product text on the background colour
// of the interface colour table's entry 5. Run modally.
class CAboutDlg : public CSkinDialog {
    Q_OBJECT

public:
    // The about text holds at most this many characters.
    static constexpr int kTextLimit = 400;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // The six lines: product and version, the product line with its rights, the rights line, the home page,
    // an empty line and the notice.
    static QString AboutText();

    QPlainTextEdit* TextEdit() const { return m_textEdit; }
    CThemedButton* OkButton() const { return m_okButton; }
    QLabel* VersionLabel() const { return m_versionLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CThemedButton* m_okButton;
    QPlainTextEdit* m_textEdit;
    QLabel* m_versionLabel;
};
