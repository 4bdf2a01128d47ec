#pragma once

#include <QDialog>

// A modeless window of the library that goes for good once closed, by its close box, Escape or
// DestroyWindow: it is hidden at once and deleted when the event loop gets to it.
class CParaModelessDlg : public QDialog {
    Q_OBJECT

public:
    void DestroyWindow();

protected:
    explicit CParaModelessDlg(Qt::WindowFlags flags = Qt::Dialog);
    // Runs once, when the window is destroyed: forget it wherever it is registered.
    virtual void OnDestroyWindow() {}

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool m_destroyed = false;
};
