#pragma once

#include <QString>
#include <QWidget>

struct UserInfoBlock;
class CWebPageDlg;

// The viewer's "个人资料" tab: the user's profile web page over the whole page.
class CUserBasicInfoPage : public QWidget {
    Q_OBJECT

public:
    explicit CUserBasicInfoPage(const UserInfoBlock& block, QWidget* parent = nullptr);

    // Takes the texts anew from fresh details; the page is loaded again only by Renavigate.
    void Refresh(const UserInfoBlock& block);
    void Renavigate();

    CWebPageDlg* WebPage() const { return m_webPage; }
    const QString& Nick() const { return m_nick; }
    const QString& PageAddress() const { return m_pageAddress; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_nick;
    QString m_displayName;
    QString m_message;
    QString m_pageAddress;
    CWebPageDlg* m_webPage;
};
