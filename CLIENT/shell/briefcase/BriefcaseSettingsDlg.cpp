/*
 * Edits the briefcase options in a modal dialog. The constructor copies the current settings into
 * the widgets, browsing changes the folder field alone, and accept checks that field before it
 * writes anything back, so cancelling leaves the settings untouched.
 */
#include "BriefcaseSettingsDlg.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "Prompter.h"
#include "UserOptions.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CBriefcaseSettingsDlg::CBriefcaseSettingsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("briefcaseSettingsDlg"));
    setWindowTitle(QStringLiteral("我的公文包配置"));
    m_autoQuery = new QCheckBox(QStringLiteral("登录时自动查询公文"), this);
    m_autoQuery->setObjectName(QStringLiteral("check1421"));
    m_autoQuery->setChecked(g_Settings.bOflAutoQuery != 0);
    m_autoDownload = new QCheckBox(QStringLiteral("打开公文包后，如果查询到有服务器上有公文，自动下载完所有公文"), this);
    m_autoDownload->setObjectName(QStringLiteral("check1422"));
    m_autoDownload->setChecked(g_Settings.bOflAutoDownload != 0);
    m_saveFolder = new QLineEdit(GbkToQString(g_Settings.szOflSavePath), this);
    m_saveFolder->setObjectName(QStringLiteral("edit1423"));
    // Read-only, so a new path can come from the folder chooser but not from typing.
    m_saveFolder->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("button1984"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(browse, &QPushButton::clicked, this, &CBriefcaseSettingsDlg::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_saveFolder);
    folderRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_autoQuery);
    layout->addWidget(m_autoDownload);
    layout->addLayout(folderRow);
    layout->addLayout(buttons);
}

// An empty answer keeps the folder shown so far. The added '/' matches the form that the
// briefcase's path functions build on.
void CBriefcaseSettingsDlg::OnBrowse()
{
    QString folder = Prompter().GetFolderName(this, QStringLiteral("请选择目录名 :"));
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    m_saveFolder->setText(folder);
}

// Both checks come before the first assignment, so a refused folder changes no option. Returning
// without QDialog::accept keeps the dialog open for another choice.
void CBriefcaseSettingsDlg::accept()
{
    std::string folder;
    if (!GbkNameOf(m_saveFolder->text(), folder)) {
        Prompter().MessageBox(this,
                              QStringLiteral("公文保存路径中有不能使用的字符（例如表情符号），请选择其他文件夹。"),
                              QStringLiteral("警告"), MB_OK);
        return;
    }
    // The size counts GBK bytes, not characters, and >= leaves room for the terminating null: a
    // buffer of N bytes takes a path of at most N - 1.
    if (folder.size() >= sizeof g_Settings.szOflSavePath) {
        Prompter().MessageBox(this, QStringLiteral("公文保存路径太长，请选择其他文件夹。"), QStringLiteral("警告"), MB_OK);
        return;
    }
    g_Settings.bOflAutoQuery = m_autoQuery->isChecked() ? 1 : 0;
    g_Settings.bOflAutoDownload = m_autoDownload->isChecked() ? 1 : 0;
    GbkSafeCopy(g_Settings.szOflSavePath, sizeof g_Settings.szOflSavePath, folder);
    // Saving follows the assignments because the call is given just the uid and no option values.
    SaveOfflineFileOptions(g_dwLoginUid);
    QDialog::accept();
}
