/*
 * Loads the local meeting settings into m_values, sets up the controls from them and writes them
 * back on OK. A radio button's position in its group is the stored mode number, so the constructor
 * checks a button by index and accept gets the index back through CheckedMode. A chosen folder
 * goes into m_values at once, while the other controls are read only in accept, the one place that
 * saves.
 */
#include "VmtSettingDlg.h"

#include "Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kFolderCharacters = 256;

struct ModeGroupRow {
    const char* title;
    const char* accept;
    const char* refuse;
};

// The row number is the request kind. It has to match the modes array in the constructor and the
// m_modes indexes in accept, so rows cannot be reordered alone.
constexpr ModeGroupRow kModeGroups[] = {
    {"视频音频请求", "自动接收所有视频音频请求", "自动拒绝所有视频音频请求"},
    {"白板请求", "自动接收所有白板请求", "自动拒绝所有白板请求"},
    {"屏幕共享请求", "自动接收所有屏幕共享请求", "自动拒绝所有屏幕共享请求"},
};

// The index of the checked button is the mode: with the third one checked the result is 2. With
// none checked it is 0, manual acceptance.
int CheckedMode(const std::array<QAbstractButton*, 3>& buttons)
{
    for (int mode = 0; mode < 3; ++mode) {
        if (buttons[static_cast<std::size_t>(mode)]->isChecked())
            return mode;
    }
    return 0;
}

} // namespace

CVmtSettingDlg::CVmtSettingDlg(QWidget* parent, const char* iniName) : QDialog(parent), m_iniName(iniName)
{
    setWindowTitle(QStringLiteral("会议设置"));
    setObjectName(QStringLiteral("vmtSettingDlg"));
    setStyleSheet(QStringLiteral("QDialog { background: rgb(240,243,250); }"));
    // Has to come before the controls, which take their first state from m_values.
    LoadLocalSettings(m_iniName, m_values);

    auto* layout = new QVBoxLayout(this);
    const int modes[] = {m_values.autoAvRequests, m_values.autoWbRequests, m_values.autoScreenRequests};
    for (std::size_t kind = 0; kind < std::size(kModeGroups); ++kind) {
        auto* box = new QGroupBox(QString::fromUtf8(kModeGroups[kind].title), this);
        auto* boxLayout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        const char* texts[] = {"声音提示，手动接收", kModeGroups[kind].accept, kModeGroups[kind].refuse};
        for (std::size_t mode = 0; mode < 3; ++mode) {
            auto* button = new QRadioButton(QString::fromUtf8(texts[mode]), box);
            group->addButton(button);
            boxLayout->addWidget(button);
            m_modes[kind][mode] = button;
        }
        m_modes[kind][static_cast<std::size_t>(modes[kind])]->setChecked(true);
        layout->addWidget(box);
    }
    m_saveRecord = new QCheckBox(QStringLiteral("自动保存会议文字记录"), this);
    m_saveRecord->setChecked(m_values.saveTextRecord != 0);
    layout->addWidget(m_saveRecord);
    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(QString::fromStdString(m_values.recordFolder), this);
    // The path changes only through OnChooseFolder, which updates m_values too; accept does not
    // read this field, so typed text would be lost.
    m_folder->setReadOnly(true);
    m_folder->setMaxLength(kFolderCharacters);
    m_folderButton = new QPushButton(QStringLiteral("设置"), this);
    folderRow->addWidget(m_folder);
    folderRow->addWidget(m_folderButton);
    layout->addLayout(folderRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // accept is virtual, so OK runs the override below, which saves before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_folderButton, &QPushButton::clicked, this, [this] { OnChooseFolder(); });
}

QAbstractButton* CVmtSettingDlg::ModeButton(int kind, int mode) const
{
    // Anything outside 0..2 gives null instead of an index past the array.
    if (kind < 0 || kind > 2 || mode < 0 || mode > 2)
        return nullptr;
    return m_modes[static_cast<std::size_t>(kind)][static_cast<std::size_t>(mode)];
}

void CVmtSettingDlg::OnChooseFolder()
{
    QString folder = Prompter().GetFolderName(this, QStringLiteral("请选择目录名 :"));
    // An empty answer leaves both the setting and the field as they were.
    if (folder.isEmpty())
        return;
    // The stored path ends in one added slash at most: D:/notes becomes D:/notes/, and D:/ stays
    // as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_values.recordFolder = folder.toStdString();
    m_folder->setText(folder);
}

void CVmtSettingDlg::accept()
{
    m_values.autoAvRequests = CheckedMode(m_modes[0]);
    m_values.autoWbRequests = CheckedMode(m_modes[1]);
    m_values.autoScreenRequests = CheckedMode(m_modes[2]);
    m_values.saveTextRecord = m_saveRecord->isChecked() ? 1 : 0;
    // Saving comes before the base call, which closes the dialog and emits accepted, so the save
    // has already run when a listener reacts.
    SaveLocalSettings(m_iniName, m_values);
    QDialog::accept();
}
