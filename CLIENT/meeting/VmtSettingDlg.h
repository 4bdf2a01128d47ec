#pragma once

#include "MeetLocalSettings.h"

#include <QDialog>

#include <array>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "会议设置": the three request modes, the text record switch and its folder. OK stores them in
// "VmtSetting.ini" and the record folder setting; Values() then gives what was stored.
class CVmtSettingDlg : public QDialog {
public:
    explicit CVmtSettingDlg(QWidget* parent = nullptr, const char* iniName = kMeetSettingsIni);

    const MeetLocalSettings& Values() const { return m_values; }
    // The radio button of request kind (0 audio/video, 1 whiteboard, 2 screen) and mode (0..2).
    QAbstractButton* ModeButton(int kind, int mode) const;
    QCheckBox* SaveRecordBox() const { return m_saveRecord; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QPushButton* FolderButton() const { return m_folderButton; }

    void accept() override;

private:
    void OnChooseFolder();

    const char* m_iniName;
    MeetLocalSettings m_values;
    std::array<std::array<QAbstractButton*, 3>, 3> m_modes{};
    QCheckBox* m_saveRecord = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_folderButton = nullptr;
};
