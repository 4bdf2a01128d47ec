/*
 * Shows a read-only product text on the login background colour and closes on its one button. The
 * constructor builds the text from the client settings and the version, so both must be filled in
 * before the dialog is made.
 */
#include "AboutDlg.h"

#include "CaptionSkin.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "MyButton.h"
#include "SessionState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 333;
constexpr int kHeight = 178;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CSkinDialog(parent, kCaption | kSysMenu)
{
    setObjectName(QStringLiteral("aboutDlg"));
    setWindowTitle(QStringLiteral("关于 %1").arg(GbkToQString(g_ClientSettings.szProductName)));
    LoadCaptionSkin(*this);
    SetDialogIcons(*this, kProgramIconBig, kProgramIconSmall);
    const QColor background = InterfaceColors::Color(InterfaceColors::kLoginBackground);
    QPalette palette = this->palette();
    // Window colours the dialog and Base the text area, so the edit blends into its surroundings.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    setPalette(palette);

    // Kept for those who look the version up by control; the text below is what the user reads.
    m_versionLabel = new QLabel(GbkToQString(g_szClientVersion), this);
    m_versionLabel->setObjectName(QStringLiteral("static1194"));
    m_versionLabel->hide();
    m_textEdit = new QPlainTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("edit1441"));
    m_textEdit->setReadOnly(true);
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cut falls at the end, so an overlong notice, being the last line, loses its tail first.
    m_textEdit->setPlainText(AboutText().left(kTextLimit));
    m_okButton = new CThemedButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("button1"));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_textEdit, 1);
    layout->addLayout(buttons);
    resize(kWidth, kHeight);
}

QString CAboutDlg::AboutText()
{
    const QString product = GbkToQString(g_ClientSettings.szProductName);
    const QStringList lines = {
        QStringLiteral("%1 版本信息： %2 ").arg(product, GbkToQString(g_szClientVersion)),
        QStringLiteral("%1  保留所有权利。").arg(GbkToQString(g_ClientSettings.szProductLine)),
        QStringLiteral("本软件受著作权法保护，未经许可不得复制或传播。"),
        GbkToQString(g_ClientSettings.szHomeUrl),
        QString(),
        GbkToQString(g_ClientSettings.szAboutNotice),
    };
    // The separator stands only between lines: six entries give five breaks, which use 10 of the
    // 400 characters. The empty entry becomes a blank line before the notice.
    return lines.join(QStringLiteral("\r\n"));
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class paints, because Qt allows only
        // one active painter on a widget at a time.
        QPainter p(this);
        p.fillRect(rect(), InterfaceColors::Color(InterfaceColors::kLoginBackground));
    }
    CSkinDialog::paintEvent(event);
}
