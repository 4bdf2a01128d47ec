#pragma once

#include <QString>
#include <QWidget>

class CWebBrowser2;

// A page that holds one browser over its whole area; the viewer's profile page.
class CWebPageDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxAddressLength = 259;

    explicit CWebPageDlg(QWidget* parent = nullptr);

    // Loads the address silently; nothing for an empty address.
    void Navigate(const QString& address);

    CWebBrowser2* Browser() const { return m_browser; }
    QString Url() const { return m_address; }
    bool IsNavigated() const { return m_navigated; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CWebBrowser2* m_browser;
    QString m_address;
    bool m_navigated = false;
};
