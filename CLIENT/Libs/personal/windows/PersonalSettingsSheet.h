#pragma once

#include "WinTypes.h"

#include <QDialog>

struct PersonalSettingsRecord;
class CParaListBox;

// "个人设置": the one settings sheet of the process, over the host's own settings record. This build
// shows the list of its pages only; the pages themselves are not part of it.
class CPersonalSettingsSheet : public QDialog {
    Q_OBJECT

public:
    CPersonalSettingsSheet(PersonalSettingsRecord* record, int firstPage, HWND host);
    ~CPersonalSettingsSheet() override;

    // Closes the window for good and forgets it.
    void DestroyWindow();

    PersonalSettingsRecord* Record() const { return m_record; }
    HWND Host() const { return m_host; }
    CParaListBox* PageList() const { return m_pageList; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    PersonalSettingsRecord* m_record;
    HWND m_host;
    CParaListBox* m_pageList;
};
