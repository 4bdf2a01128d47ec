#pragma once

#include "ParaModelessDlg.h"
#include "WinTypes.h"

#include <array>

struct PersonalSettingsRecord;
class CFriendAuthPage;
class CGeneralSettingsPage;
class CHotKeyPage;
class CParaListBox;
class CPersonalInfoPage;
class CProxySettingsPage;
class CSettingsPage;
class QPushButton;

// "个人设置": the one settings sheet of the process. Its five pages edit the host's record in place; when
// the user confirms a change ("确定" or "应用") the host is told with PARA_NOTIFY_SETTINGS, and applies and
// stores the values itself.
class CPersonalSettingsSheet : public CParaModelessDlg {
    Q_OBJECT

public:
    enum Page { kPersonalInfo = 0, kFriendAuth = 1, kGeneral = 2, kHotKeys = 3, kProxy = 4 };

    CPersonalSettingsSheet(PersonalSettingsRecord* record, int firstPage, HWND host);
    ~CPersonalSettingsSheet() override;

    PersonalSettingsRecord* Record() const { return m_record; }
    HWND Host() const { return m_host; }
    CParaListBox* PageList() const { return m_pageList; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CloseButton() const { return m_btnClose; }
    QPushButton* ApplyButton() const { return m_btnApply; }
    bool IsModified() const { return m_modified; }

    CPersonalInfoPage* PersonalInfoPage() const { return m_personal; }
    CFriendAuthPage* FriendAuthPage() const { return m_friendAuth; }
    CGeneralSettingsPage* GeneralPage() const { return m_general; }
    CHotKeyPage* HotKeyPage() const { return m_hotKeys; }
    CProxySettingsPage* ProxyPage() const { return m_proxy; }

protected:
    void OnDestroyWindow() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnModified();
    void ShowPage(int row);
    void LayOut();
    // Collects every page into the record and tells the host when anything changed.
    void CollectAndNotify();
    void OnOk();
    void OnApply();

    PersonalSettingsRecord* m_record;
    HWND m_host;
    QPushButton* m_btnOk;
    QPushButton* m_btnClose;
    QPushButton* m_btnApply;
    CParaListBox* m_pageList;
    CPersonalInfoPage* m_personal;
    CProxySettingsPage* m_proxy;
    CGeneralSettingsPage* m_general;
    CFriendAuthPage* m_friendAuth;
    CHotKeyPage* m_hotKeys;
    std::array<CSettingsPage*, 5> m_pages{};
    bool m_initialised = false;
    bool m_modified = false;
};
