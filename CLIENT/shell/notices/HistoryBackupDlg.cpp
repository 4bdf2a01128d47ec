/*
 * Lets the user pick a text file and writes the message history into it on a worker thread.
 * accept() takes the snapshot on the user-interface thread, locks the controls and starts the
 * worker, which works on copies and touches no widget. The worker's last step posts
 * WM_HISTORY_EXPORT_DONE to the dialog's window, and OnExportDone then joins it and tells the user
 * the result. While m_bExporting is set, cancelling and closing are refused, so the dialog
 * outlasts its worker in normal use, and the destructor joins it in any case.
 */
#include "HistoryBackupDlg.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "MyButton.h"
#include "Prompter.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHistoryBackup, "vorlan.history.backup")

std::atomic<int> g_bBackupDialogOpen{0};

namespace {

const QString kExportCaption = QStringLiteral("导出历史消息");
const QString kBackupCaption = QStringLiteral("备份历史消息");

// The export on the worker: writes the file, then takes what it wrote out of the store.
int RunExport(const std::string& path, std::uint32_t uid, const HistoryPeople& people, const HistorySnapshot& snapshot)
{
    // The worker has a font holder of its own, which lives only as long as this export.
    ChatFontHolder style;
    HistoryWritten written;
    if (!ExportMessageHistory(path, uid, people, snapshot, style.slot(), &written))
        return 0;
    // Reached only after the file was written and closed, so no record leaves the store without
    // being in the text. A failed deletion still counts as success, because the backup itself is
    // complete.
    if (!DeleteExportedHistory(uid, written))
        qCWarning(lcHistoryBackup) << "the exported history stays in the store; a later export writes it again";
    return 1;
}

} // namespace

CHistoryBackupDlg::CHistoryBackupDlg(std::uint32_t uid, HistoryPeople people, QWidget* parent)
    : QDialog(parent), m_uid(uid), m_people(std::move(people))
{
    setObjectName(QStringLiteral("historyBackupDlg"));
    setWindowTitle(kBackupCaption);
    auto* notice = new QLabel(
        QStringLiteral("系统提示：您的历史消息记录已经超过5M字节，建议您将所有历史消息记录备份为文本文件。"), this);
    notice->setWordWrap(true);
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("edit%1").arg(IDC_PATH));
    m_chooseButton = new CThemedButton(QStringLiteral("选择路径"), this);
    m_chooseButton->setObjectName(QStringLiteral("button%1").arg(IDC_CHOOSE));
    m_promptBox = new QCheckBox(QStringLiteral("提示用户备份历史消息"), this);
    m_promptBox->setObjectName(QStringLiteral("check%1").arg(IDC_PROMPT));
    m_startButton = new CThemedButton(QStringLiteral("开始备份"), this);
    m_startButton->setObjectName(QStringLiteral("button1"));
    m_startButton->setDefault(true);
    m_cancelButton = new CThemedButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("button2"));

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_pathEdit, 1);
    pathRow->addWidget(m_chooseButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_promptBox);
    buttons->addStretch();
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(new QLabel(QStringLiteral("将历史消息备份至以下路径："), this));
    layout->addLayout(pathRow);
    layout->addLayout(buttons);
    resize(340, 170);

    connect(m_chooseButton, &QPushButton::clicked, this, &CHistoryBackupDlg::OnChoosePath);
    connect(m_startButton, &QPushButton::clicked, this, &CHistoryBackupDlg::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &CHistoryBackupDlg::reject);
    // clicked comes from the user's clicks and not from setChecked(), so filling in the box below
    // does not flip the setting. For the same reason the path edit uses textEdited, which
    // setText() does not raise.
    connect(m_promptBox, &QCheckBox::clicked, this, [] { OnToggleBackupPrompt(); });
    connect(m_pathEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_strSavePath = text; });

    m_strSavePath = GbkToQString(g_Settings.szSaveMsgPath);
    m_pathEdit->setText(m_strSavePath);
    m_promptBox->setChecked(g_Settings.bSaveMessages != 0);
    g_bBackupDialogOpen = 1;
}

CHistoryBackupDlg::~CHistoryBackupDlg()
{
    // A std::thread destroyed while still joinable ends the program, so the worker is waited for
    // before the members go.
    JoinWorker();
    g_bBackupDialogOpen = 0;
}

// Blocks until the worker has ended. After a join the thread is no longer joinable, so further
// calls, and calls before the first export, do nothing.
void CHistoryBackupDlg::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

// Ids 1 and 2 are start and cancel; an id that is no push button, such as IDC_PROMPT, gives null.
QPushButton* CHistoryBackupDlg::Button(int id) const
{
    switch (id) {
    case 1:
        return m_startButton;
    case 2:
        return m_cancelButton;
    case IDC_CHOOSE:
        return m_chooseButton;
    default:
        return nullptr;
    }
}

void CHistoryBackupDlg::OnChoosePath()
{
    m_strSavePath = GbkToQString(g_Settings.szSaveMsgPath);
    // With no stored path the file dialog proposes the uid as the name, for example 10001.txt for
    // uid 10001.
    if (m_strSavePath.isEmpty())
        m_strSavePath = QStringLiteral("%1.txt").arg(m_uid);
    QString chosen = Prompter().GetSaveFileName(this, QStringLiteral("另存为"), m_strSavePath,
                                                QStringLiteral("文本文件 (*.txt)"));
    // An empty answer means the user cancelled; the edit keeps its text.
    if (chosen.isEmpty())
        return;
    // A name without a suffix gets one: "log" becomes "log.txt", while "log.bak" stays as it is.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".txt");
    m_strSavePath = chosen;
    m_pathEdit->setText(chosen);
    // The setting keeps the path in GBK: one GBK cannot carry is used now but not kept.
    std::string gbk;
    if (!GbkNameOf(chosen, gbk) || !SetTextParam(m_uid, "save_msg_path", gbk.c_str())) {
        qCWarning(lcHistoryBackup) << "the chosen path could not be stored";
        return;
    }
    // Reached only when the path was stored, so the setting in memory does not run ahead of the
    // stored one.
    GbkSafeCopy(g_Settings.szSaveMsgPath, sizeof g_Settings.szSaveMsgPath, gbk);
}

// Flips the setting instead of reading the box, so the two agree only because the constructor sets
// the box from the same setting. Any nonzero value becomes 0, and 0 becomes 1.
void CHistoryBackupDlg::OnToggleBackupPrompt()
{
    g_Settings.bSaveMessages = g_Settings.bSaveMessages ? 0 : 1;
    if (!SetBoolParam(g_dwLoginUid, "is_save_msg", g_Settings.bSaveMessages))
        qCWarning(lcHistoryBackup) << "the backup prompt choice could not be stored";
}

// Does not call QDialog::accept(): the dialog has to stay open to receive the worker's message.
void CHistoryBackupDlg::accept()
{
    if (m_bExporting)
        return;
    const int answer = Prompter().MessageBox(
        this, QStringLiteral("您的历史消息记录已经超过5M字节, 点击\"确定\"将所有历史消息备份为文本文件."), kExportCaption,
        MB_OKCANCEL | MB_ICONINFORMATION);
    if (answer != IDOK)
        return;
    // Assigning to a thread that is still joinable would end the program, so a worker left from an
    // earlier try is joined first.
    JoinWorker();
    // The edit has the last word, since a cancelled file choice can leave the stored path in
    // m_strSavePath.
    m_strSavePath = m_pathEdit->text();
    // What is stored from now on stays for the next export.
    HistorySnapshot snapshot;
    if (!TakeHistorySnapshot(m_uid, m_people, &snapshot)) {
        // No worker was started, so the failure is reported directly, through the same path as a
        // failed export.
        OnExportDone(0);
        return;
    }
    SetControlsForExport(true);
    const HWND self = m_registration.hwnd();
    // Everything is captured by value, the window handle in place of the dialog pointer, so the
    // worker shares no data with the user-interface thread.
    m_worker = std::thread([self, path = m_strSavePath.toStdString(), uid = m_uid, people = m_people, snapshot] {
        const int result = RunExport(path, uid, people, snapshot);
        PostMessage(self, WM_HISTORY_EXPORT_DONE, static_cast<WPARAM>(result), 0);
    });
}

void CHistoryBackupDlg::SetControlsForExport(bool exporting)
{
    m_bExporting = exporting;
    m_startButton->setEnabled(!exporting);
    m_chooseButton->setEnabled(!exporting);
    m_pathEdit->setReadOnly(exporting);
}

LRESULT CHistoryBackupDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_HISTORY_EXPORT_DONE)
        OnExportDone(static_cast<int>(wParam));
    return 0;
}

void CHistoryBackupDlg::OnExportDone(int result)
{
    // Posting was the worker's last step, so this wait is short.
    JoinWorker();
    if (result == 1) {
        // Only the flag is cleared, which allows closing again. The start and choose buttons stay
        // disabled and the path read-only, because the exported records may already be gone from
        // the store.
        m_bExporting = false;
        Prompter().MessageBox(this, QStringLiteral("备份历史消息为文本文件成功!"), kBackupCaption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    SetControlsForExport(false);
    Prompter().MessageBox(this, QStringLiteral("备份历史消息为文本文件失败!"), kBackupCaption, MB_OK | MB_ICONINFORMATION);
}

// Returns true when an export is running and the user has been told to wait; the caller must then
// leave the dialog open.
bool CHistoryBackupDlg::RefuseWhileExporting()
{
    if (!m_bExporting)
        return false;
    Prompter().MessageBox(this, QStringLiteral("正在导出所有历史消息记录，请稍后!"), kExportCaption,
                          MB_OK | MB_ICONINFORMATION);
    return true;
}

void CHistoryBackupDlg::reject()
{
    if (RefuseWhileExporting())
        return;
    QDialog::reject();
}

void CHistoryBackupDlg::closeEvent(QCloseEvent* event)
{
    if (m_bExporting) {
        RefuseWhileExporting();
        // An accepted close event would hide the dialog in the middle of the export.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
