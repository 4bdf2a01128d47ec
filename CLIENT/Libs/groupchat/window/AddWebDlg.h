#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

class CWebBrowser2;

// The small web page pane in a group chat window's top toolbar: one page, loaded once. A new address
// needs a new pane.
class CAddWebDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxAddressLength = 259;

    explicit CAddWebDlg(QWidget* parent);

    // Keeps the address (GBK), cut to its length.
    void SetUrl(std::string_view address);
    // Loads the kept address the first time; later calls do nothing. An address that is not http or https
    // is logged and the pane hides.
    void Navigate();

    QString Url() const { return m_address; }
    bool HasNavigated() const { return m_navigated; }
    CWebBrowser2* Browser() const { return m_browser; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CWebBrowser2* m_browser;
    QString m_address;
    bool m_navigated = false;
};
