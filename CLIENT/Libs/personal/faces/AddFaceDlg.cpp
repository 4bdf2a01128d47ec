/*
 * Lets the user pick a picture and a tip, and turns them into a stored file and a new record. Both
 * ways in, the host's path and the file chooser, meet in ChooseFile, which sets the source path
 * and the stored name that OnOK works from. Files are written only in OnOK, and the emoticon list
 * itself is not touched: the caller takes the record and enters it.
 */
#include "AddFaceDlg.h"

#include "CustomFaceAdd.h"
#include "CustomFaceStore.h"
#include "FacePreviewWnd.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "ParaDrawing.h"
#include "ParaFiles.h"
#include "ParaTextTable.h"
#include "Prompter.h"
#include "ToolkitFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 260;
constexpr int kEditLeft = 84;

QLabel* MakeLabel(const QString& text, int y, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(12, y, 70, 22);
    return label;
}

} // namespace

// Qt's default tab order follows the creation of the widgets, and so the order of the members in
// the class: OK, tip, name, path, choose, cancel.
CAddFaceDlg::CAddFaceDlg(std::uint32_t uid, const std::string& sourcePath, QWidget* parent)
    : QDialog(parent),
      m_uid(uid),
      m_okButton(new QPushButton(QStringLiteral("确定"), this)),
      m_tipEdit(new QLineEdit(this)),
      m_nameEdit(new QLineEdit(this)),
      m_pathEdit(new QLineEdit(this)),
      m_chooseButton(new QPushButton(QStringLiteral("选择图片"), this)),
      m_cancelButton(new QPushButton(QStringLiteral("取消"), this)),
      m_preview(nullptr)
{
    setObjectName(QStringLiteral("addFaceDialog"));
    setWindowTitle(QStringLiteral("添加自定义表情"));
    setWindowIcon(LoadParaIcon());
    setFont(ToolkitFont(12));
    setFixedSize(kWidth, kHeight);

    MakeLabel(QStringLiteral("图片文件："), 12, this);
    m_pathEdit->setGeometry(kEditLeft, 12, 250, 22);
    m_pathEdit->setMaxLength(kPathLimit);
    m_pathEdit->setReadOnly(true);
    m_chooseButton->setGeometry(kEditLeft + 256, 11, 72, 24);
    MakeLabel(QStringLiteral("保存名称："), 44, this);
    m_nameEdit->setGeometry(kEditLeft, 44, 200, 22);
    m_nameEdit->setReadOnly(true);
    MakeLabel(QStringLiteral("提示文字："), 76, this);
    m_tipEdit->setGeometry(kEditLeft, 76, 200, 22);
    m_tipEdit->setMaxLength(kTipLimit);
    m_okButton->setGeometry(kEditLeft, kHeight - 40, 72, 24);
    m_cancelButton->setGeometry(kEditLeft + 84, kHeight - 40, 72, 24);
    m_okButton->setDefault(true);

    connect(m_chooseButton, &QPushButton::clicked, this, &CAddFaceDlg::OnChoosePicture);
    connect(m_okButton, &QPushButton::clicked, this, &CAddFaceDlg::OnOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // OK stays disabled until ChooseFile has set a source. The GUID and the preview box must exist
    // before the call below, which uses both; the GUID is made once, so choosing another picture
    // reuses it.
    m_okButton->setEnabled(false);
    m_guid = MakeGuidText();
    m_preview = new CFacePreviewBox(this);
    m_preview->move(kWidth - 124, kHeight - 154);
    m_preview->show();
    if (!sourcePath.empty())
        ChooseFile(sourcePath, kHandedInNameThreshold);
}

CAddFaceDlg::~CAddFaceDlg() = default;

void CAddFaceDlg::OnChoosePicture()
{
    const QString chosen = Prompter().GetOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                                      QStringLiteral("图像文件(*.bmp *.jpg *.jpeg *.gif *.png)"));
    if (chosen.isEmpty())
        return;
    // The face's records name its file in GBK.
    std::string path;
    if (!GbkNameOf(chosen, path)) {
        Prompter().MessageBox(
            this,
            QStringLiteral("文件“%1”的路径中有不能使用的字符（例如表情符号），请把它改名或移到别的文件夹后再选。")
                .arg(chosen),
            ParaTexts().caption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The higher threshold applies here: a received picture with a 32-byte name keeps it when
    // handed in by the host (over 30), but not when chosen here (not over 34).
    ChooseFile(path, kChosenNameThreshold);
}

void CAddFaceDlg::ChooseFile(const std::string& path, std::size_t nameThreshold)
{
    m_sourcePath = path;
    // The edit shows at most kPathLimit characters; m_sourcePath keeps the whole path, and OnOK
    // reads that.
    m_pathEdit->setText(GbkToQString(path));
    m_preview->LoadFile(path);
    m_storedName = DecideStoredName(m_uid, path, m_guid, nameThreshold);
    m_nameEdit->setText(GbkToQString(m_storedName));
    m_tipEdit->setText(GbkToQString(GetPathFileName(path)));
    m_okButton->setEnabled(true);
    // Puts the cursor at the end without selecting, so that a long path shows its file name.
    for (QLineEdit* edit : {m_pathEdit, m_nameEdit, m_tipEdit})
        edit->end(false);
}

void CAddFaceDlg::OnOK()
{
    if (!IsDecodablePicture(m_sourcePath) || m_storedName.empty()) {
        Prompter().MessageBox(this, QStringLiteral("图像文件不存在，请重新选择!"), ParaTexts().caption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::string target;
    if (!StoreFacePicture(m_uid, m_sourcePath, m_storedName, &target)) {
        Prompter().MessageBox(this, QStringLiteral("保存自定义表情失败，请重新选择!"), ParaTexts().caption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string tip = QStringToGbk(m_tipEdit->text());
    auto record = std::make_unique<EmoticonRecord>();
    record->number = 0;
    record->kind = EmoticonRecord::kCustom;
    // The edit limits characters, the record bytes: 50 Chinese characters are 100 bytes in GBK,
    // and the cut at 49 keeps 24 of them.
    record->SetTip(tip.substr(0, GbkSafeLength(tip.data(), tip.size(), kFaceTipReadLimit)));
    // The path comes from target because StoreFacePicture may settle on a file other than
    // m_storedName.
    record->SetPath(target);
    MakeFacePreview(record.get());
    m_newRecord = std::move(record);
    done(IDOK);
}
