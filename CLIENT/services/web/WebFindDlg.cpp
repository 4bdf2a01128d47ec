#include "WebFindDlg.h"

#include "AddChannel.h"
#include "CaptionSkin.h"
#include "WebSites.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWebFind, "vorlan.web.find")

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 480;

} // namespace

CWebFindDlg::CWebFindDlg() : CSkinDialog(nullptr, kCaption | kSysMenu | kMinimizeBox)
{
    setObjectName(QStringLiteral("webFindDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("对话"));
    LoadCaptionSkin(*this);
    SetDialogIcons(*this, kProgramIconBig, kProgramIconSmall);
    resize(kWidth, kHeight);
}

CWebFindDlg::~CWebFindDlg() = default;

void CWebFindDlg::Create()
{
    if (m_page)
        return;
    QString address;
    if (!BuildUserWebUrl(&address))
        qCInfo(lcWebFind) << "no find page is configured: the window stays empty";
    m_page = new CAddChannel(this);
    m_page->show();
    m_page->NavigateTo(address);
    m_bInitialised = true;
    LayOut();
}

void CWebFindDlg::Activate()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CWebFindDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    if (m_bInitialised)
        LayOut();
}

void CWebFindDlg::LayOut()
{
    const QRect client = contentsRect();
    m_page->setGeometry(client.adjusted(kPageInset, 0, -kPageInset, -kPageInset));
}
