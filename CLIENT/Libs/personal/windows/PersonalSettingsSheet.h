#pragma once

#include "ParaModelessDlg.h"
#include "WinTypes.h"

struct PersonalSettingsRecord;
class CParaListBox;

// "个人设置": the one settings sheet of the process, over the host's own settings record. This build
// shows the list of its pages only; the pages themselves are not part of it.
class CPersonalSettingsSheet : public CParaModelessDlg {
    Q_OBJECT

public:
    CPersonalSettingsSheet(PersonalSettingsRecord* record, int firstPage, HWND host);
    ~CPersonalSettingsSheet() override;

    PersonalSettingsRecord* Record() const { return m_record; }
    HWND Host() const { return m_host; }
    CParaListBox* PageList() const { return m_pageList; }

protected:
    void OnDestroyWindow() override;

private:
    PersonalSettingsRecord* m_record;
    HWND m_host;
    CParaListBox* m_pageList;
};
