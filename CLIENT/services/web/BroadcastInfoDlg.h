#pragma once

#include "SkinDialog.h"
#include "WindowTable.h"

#include <QString>

class CAddChannel;

// "广播信息": one web page the server points the user to, in a skinned modeless window under the desktop.
// Its opener keeps one and reloads it for the next broadcast; it deletes itself when closed.
class CBroadcastInfoDlg : public CSkinDialog, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 550;
    static constexpr int kDefaultHeight = 450;
    static constexpr int kPageInset = 2;
    static constexpr UINT_PTR kShowTimer = 1;
    static constexpr UINT kShowDelayMs = 20;

    CBroadcastInfoDlg();
    ~CBroadcastInfoDlg() override;

    // Set before Create.
    void SetUrl(const QString& address) { m_strUrl = address; }
    void SetSize(int width, int height);
    // Sizes the window and makes and loads its page; false when the page could not be made.
    bool Create();
    void SetTitle(const QString& title);
    // Loads the page again.
    void Refresh();
    // Brings the window up to the front after a moment, once the opener has finished with it.
    void ShowSoon();

    CAddChannel* Page() const { return m_page; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreatePage();
    void LayOut();

    CWindowRegistration m_registration;
    int m_nWidth = kDefaultWidth;
    int m_nHeight = kDefaultHeight;
    QString m_strUrl;
    CAddChannel* m_page = nullptr;
};
