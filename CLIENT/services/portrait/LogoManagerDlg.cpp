/*
 * Shows system heads and own images in one list, follows the picked row in a preview and rewrites
 * the own image list on closing. A caller hands the present choice to SetCurrent, runs the dialog
 * and then reads GetResult. A choice is a number within its kind, not a row, so SelectCurrent
 * turns number into row and accept turns row back into number. Both rely on the system heads
 * standing above the own images, as FillList puts them and OnAdd keeps them by appending.
 */
#include "LogoManagerDlg.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "GdiPlusImage.h"
#include "LocalFileName.h"
#include "PortraitCtrl.h"
#include "PortraitListBox.h"
#include "PortraitManager.h"
#include "PrivateProfile.h"
#include "Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>

#include <cstdlib>
#include <string>

Q_LOGGING_CATEGORY(lcLogoManager, "vorlan.services.portrait.logos")

namespace {

std::string ReadValue(const std::string& ini, const char* section, const QString& key)
{
    char value[64] = {};
    GetPrivateProfileString(section, key.toLatin1().constData(), "", value, sizeof value, ini.c_str());
    return value;
}

// The buffer holds three digits and the terminator. A missing or non-numeric count comes out of
// atoi as 0, and the fill loops then add nothing.
int ReadCount(const std::string& ini, const char* section)
{
    char value[4] = {};
    GetPrivateProfileString(section, "count", "", value, sizeof value, ini.c_str());
    return std::atoi(value);
}

} // namespace

CLogoManagerDlg::CLogoManagerDlg(std::uint32_t loginUid, CPortraitManager* manager, QWidget* parent)
    : QDialog(parent), m_loginUid(loginUid), m_manager(manager)
{
    setObjectName(QStringLiteral("logoManagerDlg"));
    setWindowTitle(QStringLiteral("我的LOGO管理"));
    m_list = new CPortraitListBox(this);
    m_list->setFixedSize(273, 283);
    m_preview = new CPortraitCtrl(this);
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_preview->setFixedSize(kPreviewSize, kPreviewSize);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0, 4, 1);
    layout->addWidget(m_add, 0, 1);
    layout->addWidget(m_delete, 1, 1);
    layout->setRowStretch(2, 1);
    // The preview stands beside the list, its bottom on the list's bottom.
    layout->addWidget(m_preview, 3, 1, Qt::AlignBottom);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(m_ok);
    closing->addWidget(m_cancel);
    layout->addLayout(closing, 4, 0, 1, 2);
    // The row the signal carries is dropped, because OnSelChange asks the list itself. That lets
    // OnDelete call the handler directly.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    connect(m_add, &QPushButton::clicked, this, &CLogoManagerDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CLogoManagerDlg::OnDelete);
    connect(m_ok, &QPushButton::clicked, this, &CLogoManagerDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CLogoManagerDlg::reject);
}

CLogoManagerDlg::~CLogoManagerDlg() = default;

// The result ends in a slash, so callers append a file name to it directly.
QString CLogoManagerDlg::OwnImageFolder() const
{
    return QString::fromStdString(GetAppFolder()) + QStringLiteral("Users/%1/UserHead/UserImage/").arg(m_loginUid);
}

void CLogoManagerDlg::SetCurrent(int number, bool userDefined, const QString& path)
{
    m_number = number;
    m_userDefined = userDefined;
    m_path = path;
    m_preview->SetMargin(2);
    m_preview->SetCornerSize(2, 2);
    // Message 0 and window 0 mean that clicks on the preview are reported to nobody.
    m_preview->Create(kPreviewId, this, m_preview->geometry(), m_path, 0, 0);
    // Both buttons start disabled. SelectCurrent enables deletion when it finds the own image in
    // use, while OK waits for a change by the user, since filling and selecting run with the
    // list's signals blocked.
    m_delete->setEnabled(false);
    m_ok->setEnabled(false);
    FillList();
    SelectCurrent();
}

void CLogoManagerDlg::FillList()
{
    // Clearing a list with a current row would emit currentRowChanged, and OnSelChange would then
    // enable OK before the user has done anything.
    const QSignalBlocker quiet(m_list);
    m_list->ResetContent();
    const std::string heads = GetAppPath(kSystemHeadList);
    const int headCount = ReadCount(heads, kSystemHeadSection);
    for (int i = 0; i < headCount && i < kListLimit; ++i) {
        const std::string file = ReadValue(heads, kSystemHeadSection, QStringLiteral("userhead%1").arg(i));
        const std::string name = ReadValue(heads, kSystemHeadSection, QStringLiteral("userheadname%1").arg(i));
        m_list->AddItem(GbkToQString(name), QString::fromStdString(GetAppPath("UserHead/")) + GbkToQString(file), 1);
    }
    const std::string own = (OwnImageFolder() + QLatin1String(kOwnImageList)).toStdString();
    const int ownCount = ReadCount(own, kOwnImageSection);
    for (int i = 0; i < ownCount && i < kListLimit; ++i) {
        const std::string file = ReadValue(own, kOwnImageSection, QStringLiteral("user_def%1").arg(i));
        const std::string name = ReadValue(own, kOwnImageSection, QStringLiteral("user_defname%1").arg(i));
        m_list->AddItem(GbkToQString(name), OwnImageFolder() + GbkToQString(file), 0);
    }
}

// A system head's number is its row. For an own image the rows of kind 0 are counted: with 10
// system heads, own number 2 is found at row 12. A number that is not in the list selects nothing
// and leaves deletion disabled.
void CLogoManagerDlg::SelectCurrent()
{
    const QSignalBlocker quiet(m_list);
    if (!m_userDefined) {
        m_list->setCurrentRow(m_number);
        return;
    }
    int own = 0;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->GetItemKind(row) != 0)
            continue;
        if (own++ == m_number) {
            m_list->setCurrentRow(row);
            m_delete->setEnabled(true);
            return;
        }
    }
}

void CLogoManagerDlg::ShowPreview(const QString& path)
{
    // LoadPicture refuses while a picture of the same sort is held, so the old one has to go
    // first. An empty path then leaves just the empty frame.
    m_preview->FreePicture();
    if (!path.isEmpty())
        m_preview->LoadPicture(path);
    m_preview->update();
}

void CLogoManagerDlg::OnSelChange()
{
    const int row = m_list->currentRow();
    // Without a current row the kind is -1, which also disables deletion.
    m_delete->setEnabled(m_list->GetItemKind(row) == 0);
    const QString path = m_list->GetItemPath(row);
    // No row gives an empty path, and then the preview and m_path keep what they had.
    if (!path.isEmpty()) {
        ShowPreview(path);
        m_path = path;
    }
    m_ok->setEnabled(true);
}

void CLogoManagerDlg::OnAdd()
{
    const QString chosen = Prompter().GetOpenFileName(this, QStringLiteral("添加图像"), QString(),
                                                      QStringLiteral("图像文件 (*.bmp *.jpg *.jpeg *.gif *.png)"));
    if (chosen.isEmpty())
        return;
    // Only the last suffix is cut off: "a.b.png" has the title "a.b" and is kept as "a.b.jpg".
    const QString title = QFileInfo(chosen).completeBaseName();
    // The list of own images names them in GBK, and peers are told the name.
    std::string gbkTitle;
    if (!GbkNameOf(title, gbkTitle)) {
        Prompter().MessageBox(
            this, QStringLiteral("图像“%1”的名字中有不能使用的字符（例如表情符号），请改名后再添加。").arg(title),
            QStringLiteral("添加图像"), MB_OK | MB_ICONWARNING);
        return;
    }
    const QString target = OwnImageFolder() + title + QStringLiteral(".jpg");
    QDir().mkpath(OwnImageFolder());
    QImage thumbnail(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
    // A new QImage has undefined pixels. The white ground also shows through where the chosen
    // picture is transparent.
    thumbnail.fill(Qt::white);
    CGdiPlusImage picture;
    if (picture.Load(chosen)) {
        // The painter lives only in this block, so painting has ended before the thumbnail is
        // saved.
        QPainter painter(&thumbnail);
        // The whole source is stretched over the square without keeping its proportions: 400 x 200
        // becomes 100 x 100.
        picture.Draw(&painter, 0, 0, kThumbnailSize, kThumbnailSize, 0, 0, static_cast<int>(picture.GetWidth()),
                     static_cast<int>(picture.GetHeight()));
    } else {
        qCWarning(lcLogoManager) << "the chosen picture could not be read:" << chosen;
    }
    if (!CGdiPlusImage::SaveAsJpeg(thumbnail, target))
        qCWarning(lcLogoManager) << "the thumbnail could not be written:" << target;
    // An older own image of the same title is the same file now: its row goes.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        if (m_list->GetItemKind(row) == 0 && m_list->GetItemPath(row) == target)
            m_list->DeleteItem(row);
    }
    const int row = m_list->AddItem(title, target, 0);
    m_list->setCurrentRow(row);
    ShowPreview(target);
    m_path = target;
    m_ok->setEnabled(true);
}

void CLogoManagerDlg::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0 || m_list->GetItemKind(row) != 0)
        return;
    {
        // DeleteItem removes the widget's row before the matching entry, so a selection signal in
        // between would read the path of the wrong row. OnSelChange runs once afterwards instead.
        const QSignalBlocker quiet(m_list);
        m_list->DeleteItem(row);
    }
    if (m_list->count() == 0) {
        ShowPreview(QString());
        m_ok->setEnabled(true);
        return;
    }
    // The row that moved up is selected, or the new last row if the last one went: deleting row 4
    // of five leaves four rows and selects row 3.
    m_list->setCurrentRow(row < m_list->count() ? row : row - 1);
    // After a deletion the current row often has the same index as before, and setCurrentRow then
    // emits nothing, so the handler is called by hand.
    OnSelChange();
}

// Turns the current row into a kind and a number within that kind. With 10 system heads, row 12
// has two own images above it and becomes own number 2. With no row selected, the choice given to
// SetCurrent stays. This must precede the base call, which ends the dialog through done.
void CLogoManagerDlg::accept()
{
    const int row = m_list->currentRow();
    if (row >= 0) {
        m_userDefined = m_list->GetItemKind(row) == 0;
        int number = 0;
        for (int above = 0; above < row; ++above)
            number += m_list->GetItemKind(above) == (m_userDefined ? 0 : 1) ? 1 : 0;
        m_number = m_userDefined ? number : row;
    }
    QDialog::accept();
}

// QDialog sends accept, reject and closing by the title bar through done, so one override covers
// them.
void CLogoManagerDlg::done(int result)
{
    WriteOwnImageList();
    QDialog::done(result);
}

void CLogoManagerDlg::GetResult(int& number, bool& userDefined, QString& path) const
{
    number = m_number;
    userDefined = m_userDefined;
    // An empty or absolute path is handed out as it is; a relative one is placed under the program
    // folder.
    path = m_path.isEmpty() || QFileInfo(m_path).isAbsolute() ? m_path : QString::fromStdString(GetAppPath(m_path.toStdString().c_str()));
}

void CLogoManagerDlg::WriteOwnImageList()
{
    if (m_written)
        return;
    // Set before writing, so a second call to done neither writes the list nor tells the manager
    // again.
    m_written = true;
    QDir().mkpath(OwnImageFolder());
    const std::string ini = (OwnImageFolder() + QLatin1String(kOwnImageList)).toStdString();
    QStringList files;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->GetItemKind(row) != 0)
            continue;
        // k counts own images only, so the keys run from 0 without gaps and agree with the numbers
        // that accept works out.
        const int k = static_cast<int>(files.size());
        // Only the bare file name is stored; readers put the own image folder in front of it.
        const QString file = QFileInfo(m_list->GetItemPath(row)).fileName();
        files << file;
        WritePrivateProfileString(kOwnImageSection, QStringLiteral("user_def%1").arg(k).toLatin1().constData(),
                                  QStringToGbk(file).c_str(), ini.c_str());
        WritePrivateProfileString(kOwnImageSection, QStringLiteral("user_defname%1").arg(k).toLatin1().constData(),
                                  QStringToGbk(m_list->GetItemName(row)).c_str(), ini.c_str());
    }
    WritePrivateProfileString(kOwnImageSection, "count", std::to_string(files.size()).c_str(), ini.c_str());
    // The position of a name in files is its new number, from which the manager can tell whether
    // the portrait in use moved or went.
    if (m_manager)
        m_manager->OnOwnImagesRewritten(files);
}
