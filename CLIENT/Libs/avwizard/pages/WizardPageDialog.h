#pragma once

#include "WinTypes.h"
#include "WindowReceiver.h"
#include "WindowTable.h"

#include <QDialog>

class QLabel;

namespace avwizard {

// The base of the wizard's frame and pages: a light-blue face with a pale one-pixel edge, labels on it
// without a background of their own. Each is a window of the window table. As a page (a child of the
// frame) Enter does nothing and Esc goes on to the frame.
class WizardPageDialog : public QDialog, public IWindowReceiver {
public:
    explicit WizardPageDialog(QWidget* parent, bool page = true);

    HWND hwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

    // The empty OK handler of a page.
    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // A label placed at (x, y) in page pixels.
    QLabel* AddLabel(const QString& text, int x, int y);

private:
    bool m_page;
    CWindowRegistration m_registration;
};

// Page 1: what the wizard checks and what to do first.
class WizardIntroPage final : public WizardPageDialog {
public:
    explicit WizardIntroPage(QWidget* parent);
};

// Page 4: the closing words.
class WizardFinishPage final : public WizardPageDialog {
public:
    explicit WizardFinishPage(QWidget* parent);
};

} // namespace avwizard
