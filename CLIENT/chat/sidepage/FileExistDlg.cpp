/*
 * Asks how to receive a file when one already exists on disk, and keeps the answer as a choice
 * code. SetSizes stores both lengths, showEvent turns them into text and resets the choice, and
 * Choose records a button's code before closing the dialog.
 */
#include "FileExistDlg.h"

#include "FileSizeText.h"
#include "MyButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CFileExistDlg::CFileExistDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fileExistDlg"));
    setWindowTitle(QStringLiteral("该文件已经存在"));
    setModal(true);
    auto* question = new QLabel(QStringLiteral("该文件已经存在，请选择接收的方式：覆盖、断点续传或者重新选择保存路径。 "), this);
    question->setWordWrap(true);
    m_stcSizes = new QLabel(this);
    m_stcSizes->setObjectName(QStringLiteral("static1415"));
    m_stcSizes->setWordWrap(true);
    m_btnContinue = new CThemedButton(QStringLiteral("断点续传"), this);
    m_btnContinue->setObjectName(QStringLiteral("button1"));
    // Enter therefore continues the earlier download and does not overwrite it.
    m_btnContinue->setDefault(true);
    m_btnOverwrite = new CThemedButton(QStringLiteral("覆盖"), this);
    m_btnOverwrite->setObjectName(QStringLiteral("button1983"));
    m_btnNewPath = new CThemedButton(QStringLiteral("重新选择保存路径"), this);
    m_btnNewPath->setObjectName(QStringLiteral("button2"));
    connect(m_btnContinue, &QPushButton::clicked, this, [this] { Choose(kContinue); });
    connect(m_btnOverwrite, &QPushButton::clicked, this, [this] { Choose(kOverwrite); });
    connect(m_btnNewPath, &QPushButton::clicked, this, [this] { Choose(kNewPath); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnContinue);
    buttons->addWidget(m_btnOverwrite);
    buttons->addWidget(m_btnNewPath);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addWidget(m_stcSizes);
    layout->addLayout(buttons);
    resize(458, 138);
}

void CFileExistDlg::SetSizes(std::int64_t toReceive, std::int64_t onDisk)
{
    m_nToReceive = toReceive;
    m_nOnDisk = onDisk;
}

// Both sizes go in with one arg call, so text from the first is never searched for the second
// place marker.
QString CFileExistDlg::SizesText() const
{
    return QStringLiteral("将要接收的文件大小为 %1 ，本地已经存在的文件大小为 %2 。")
        .arg(FormatFileSize(m_nToReceive), FormatFileSize(m_nOnDisk));
}

void CFileExistDlg::showEvent(QShowEvent* event)
{
    m_stcSizes->setText(SizesText());
    // Reset at each show, so a reused dialog does not report its previous answer. Closing the
    // window bypasses Choose and leaves this value.
    m_nChoice = kClosed;
    QDialog::showEvent(event);
}

void CFileExistDlg::Choose(int choice)
{
    // Stored before reject, which ends the dialog and lets the caller read the choice.
    m_nChoice = choice;
    // As a cancel whatever the button: the choice carries the answer.
    reject();
}
