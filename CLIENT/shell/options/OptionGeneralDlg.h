#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;

// The general page of the options sheet: start, window, notification, hot-key and away options. The
// fields hold what the sheet fills in and, after a successful Validate, what the user chose; the options
// without a visible box pass through unchanged. A few boxes act at once when clicked (see the .cpp).
class COptionGeneralDlg : public QWidget {
    Q_OBJECT

public:
    explicit COptionGeneralDlg(QWidget* parent = nullptr);
    ~COptionGeneralDlg() override;

    // Shows the fields in the boxes; the sheet calls it once before it runs.
    void OnInitDialog();
    // Takes the boxes into the fields; false (and a message) when the idle minutes are not 1 to 60.
    bool Validate();

    // What the hot-key box does when clicked: on registers the keys, off releases them.
    std::function<void(bool on)> onHotKeyClicked;

    int m_bAutoStart = 0;
    int m_bAlwaysOnTop = 0;
    int m_bAutoPopupMessage = 0;
    int m_bShowPicture = 0;
    int m_bRefuseUnknown = 0;
    int m_bHideLogin = 0;
    int m_bHotKey = 0;
    int m_bSoundOn = 0;
    int m_bLeaveIdle = 0;
    int m_nIdleMinutes = 5;
    int m_bShowQuickSearch = 0;
    int m_bAutoLogin = 0;
    int m_bAutoHideWindow = 0;
    int m_bWebAds = 0;

private:
    QCheckBox* AddBox(int id, const QString& text);

    QCheckBox* m_autoStart;
    QCheckBox* m_autoPopup;
    QCheckBox* m_hotKey;
    QCheckBox* m_sound;
    QCheckBox* m_leaveIdle;
    QLineEdit* m_idleMinutes;
    QCheckBox* m_autoLogin;
    QCheckBox* m_quickSearch;
    QCheckBox* m_saveMessages;
    QCheckBox* m_onlineTip;
    QCheckBox* m_autoHide;
    QCheckBox* m_loginNews;
    QCheckBox* m_webAds;
};
