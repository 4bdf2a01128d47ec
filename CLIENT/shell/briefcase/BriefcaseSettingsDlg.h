#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "我的公文包配置": the briefcase options (auto-query, auto-download, save folder), modal. OK stores them
// for the program and in the user's settings.
class CBriefcaseSettingsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CBriefcaseSettingsDlg(QWidget* parent = nullptr);

protected:
    void accept() override;

private:
    void OnBrowse();

    QCheckBox* m_autoQuery;
    QCheckBox* m_autoDownload;
    QLineEdit* m_saveFolder;
};
