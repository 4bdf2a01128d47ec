/*
 * Builds the general options page and carries its values between the int fields, the boxes and the
 * global settings. The sheet's owner fills the fields first, OnInitDialog copies them into the
 * boxes, and Validate copies the boxes back once the idle minutes are accepted. The boxes for
 * saved messages, the online tip and the login news bypass the fields: a click writes the setting
 * and its stored parameter together, so Cancel does not undo them. The quick search box changes
 * its setting on the click but leaves the storing to whoever applies the page.
 */
#include "OptionGeneralDlg.h"

#include "ClientSettings.h"
#include "Prompter.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kMinIdleMinutes = 1;
constexpr int kMaxIdleMinutes = 60;

// Only 1 ticks the box. Any other value, such as 2, shows it clear, and Validate would then turn
// that value into 0.
void SetBox(QCheckBox* box, int value)
{
    box->setChecked(value == 1);
}

int BoxValue(const QCheckBox* box)
{
    return box->isChecked() ? 1 : 0;
}

// The options that are stored the moment their box is clicked, whatever the sheet's end.
void StoreAtOnce(int& flag, const char* key, bool on)
{
    flag = on ? 1 : 0;
    SetBoolParam(g_dwLoginUid, key, flag);
}

} // namespace

COptionGeneralDlg::COptionGeneralDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("optionGeneralPage"));
    auto* layout = new QVBoxLayout(this);
    m_autoStart = AddBox(1045, QStringLiteral("随Windows启动自动运行"));
    m_autoPopup = AddBox(1115, QStringLiteral("自动弹出信息"));
    m_hotKey = AddBox(1118, QStringLiteral("接收消息热键(CTRL+ALT+X)"));
    m_sound = AddBox(1112, QStringLiteral("声音提示"));

    auto* idleRow = new QHBoxLayout;
    m_leaveIdle = AddBox(1405, QStringLiteral("如果我在"));
    m_idleMinutes = new QLineEdit(this);
    m_idleMinutes->setObjectName(QStringLiteral("option1406"));
    // Two characters are enough for the largest accepted value, 60. This limits the length only,
    // so 0 or letters are left for Validate to refuse.
    m_idleMinutes->setMaxLength(2);
    m_idleMinutes->setFixedWidth(40);
    idleRow->addWidget(m_leaveIdle);
    idleRow->addWidget(m_idleMinutes);
    idleRow->addWidget(new QLabel(QStringLiteral("分钟内没有操作，将我的状态设为离开"), this));
    idleRow->addStretch();

    m_autoLogin = AddBox(1481, QStringLiteral("自动登录"));
    m_quickSearch = AddBox(1502, QStringLiteral("显示快速查找条"));
    m_saveMessages = AddBox(1509, QStringLiteral("提示备份历史消息"));
    m_onlineTip = AddBox(1514, QStringLiteral("好友上下线提示"));
    m_autoHide = AddBox(1537, QStringLiteral("主界面自动隐藏"));
    m_loginNews = AddBox(1544, QStringLiteral("登录后显示今日快讯"));
    m_webAds = new QCheckBox(QStringLiteral("显示网页广告"), this);
    m_webAds->setObjectName(QStringLiteral("optionWebAds"));

    for (QWidget* box : {static_cast<QWidget*>(m_autoStart), static_cast<QWidget*>(m_autoPopup),
                         static_cast<QWidget*>(m_hotKey), static_cast<QWidget*>(m_sound)})
        layout->addWidget(box);
    layout->addLayout(idleRow);
    for (QWidget* box : {m_autoLogin, m_quickSearch, m_saveMessages, m_onlineTip, m_autoHide, m_loginNews, m_webAds})
        layout->addWidget(box);
    layout->addStretch();

    // clicked is emitted for the user's action and not for setChecked, so filling the boxes in
    // OnInitDialog sets off none of these handlers. The callback is tested at each click, which
    // lets the owner assign it after the page is built.
    connect(m_hotKey, &QCheckBox::clicked, this, [this](bool on) {
        if (onHotKeyClicked)
            onHotKeyClicked(on);
    });
    connect(m_leaveIdle, &QCheckBox::clicked, m_idleMinutes, &QWidget::setEnabled);
    connect(m_quickSearch, &QCheckBox::clicked, this, [](bool on) { g_Settings.bShowQuickSearch = on ? 1 : 0; });
    connect(m_saveMessages, &QCheckBox::clicked, this,
            [](bool on) { StoreAtOnce(g_Settings.bSaveMessages, "is_save_msg", on); });
    connect(m_onlineTip, &QCheckBox::clicked, this,
            [](bool on) { StoreAtOnce(g_Settings.bOnlineCardTip, "online_card_tip", on); });
    connect(m_loginNews, &QCheckBox::clicked, this,
            [](bool on) { StoreAtOnce(g_Settings.bLoginPopWeb, "login_pop_web_wnd", on); });
}

// The field holds what OnInitDialog read or what Validate took, so a cancelled sheet writes back
// the value it found. OnInitDialog therefore has to run before the page is destroyed, or the
// initial 0 would be written.
COptionGeneralDlg::~COptionGeneralDlg()
{
    // The auto-hide choice reaches the main window when the page goes, OK or not.
    g_ClientSettings.bAutoHideWindow = m_bAutoHideWindow;
}

// The object name comes from the id, 1045 giving "option1045". The page is the parent and deletes
// the box; the caller still has to put it into a layout.
QCheckBox* COptionGeneralDlg::AddBox(int id, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QStringLiteral("option%1").arg(id));
    return box;
}

void COptionGeneralDlg::OnInitDialog()
{
    SetBox(m_autoStart, m_bAutoStart);
    SetBox(m_autoPopup, m_bAutoPopupMessage);
    SetBox(m_hotKey, m_bHotKey);
    SetBox(m_sound, m_bSoundOn);
    SetBox(m_leaveIdle, m_bLeaveIdle);
    m_idleMinutes->setText(QString::number(m_nIdleMinutes));
    // Set by hand because the clicked connection does not run when SetBox changes the box.
    m_idleMinutes->setEnabled(m_bLeaveIdle == 1);
    SetBox(m_autoLogin, m_bAutoLogin);
    // This field and m_bAutoHideWindow are read from the global settings here, so a value the
    // caller put into them beforehand is overwritten.
    m_bShowQuickSearch = g_Settings.bShowQuickSearch;
    SetBox(m_quickSearch, m_bShowQuickSearch);
    SetBox(m_saveMessages, g_Settings.bSaveMessages);
    SetBox(m_onlineTip, g_Settings.bOnlineCardTip);
    m_bAutoHideWindow = g_ClientSettings.bAutoHideWindow;
    SetBox(m_autoHide, m_bAutoHideWindow);
    // This program has no daily-news window, so its option stays out of sight.
    m_loginNews->hide();
    SetBox(m_loginNews, g_Settings.bLoginPopWeb);
    SetBox(m_webAds, m_bWebAds);
}

bool COptionGeneralDlg::Validate()
{
    bool isNumber = false;
    const int minutes = m_idleMinutes->text().trimmed().toInt(&isNumber);
    // " 5" is trimmed and passes as 5, while "0", "61" and an empty text are refused. The check
    // comes before the first field is written, so a refused page leaves the fields as they were.
    // It applies whether or not the away box is ticked.
    if (!isNumber || minutes < kMinIdleMinutes || minutes > kMaxIdleMinutes) {
        Prompter().MessageBox(this, QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(kMinIdleMinutes).arg(kMaxIdleMinutes),
                              QString(), MB_OK | MB_ICONWARNING);
        m_idleMinutes->setFocus();
        m_idleMinutes->selectAll();
        return false;
    }
    m_nIdleMinutes = minutes;
    m_bAutoStart = BoxValue(m_autoStart);
    m_bAutoPopupMessage = BoxValue(m_autoPopup);
    m_bHotKey = BoxValue(m_hotKey);
    m_bSoundOn = BoxValue(m_sound);
    m_bLeaveIdle = BoxValue(m_leaveIdle);
    m_bAutoLogin = BoxValue(m_autoLogin);
    m_bShowQuickSearch = BoxValue(m_quickSearch);
    m_bAutoHideWindow = BoxValue(m_autoHide);
    m_bWebAds = BoxValue(m_webAds);
    return true;
}
