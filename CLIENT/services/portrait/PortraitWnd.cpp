#include "PortraitWnd.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "PortraitCtrl.h"
#include "PortraitManager.h"
#include "PrivateProfile.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPortrait, "vorlan.services.portrait")

QString DefaultPortraitPath()
{
    char name[64] = {};
    GetPrivateProfileString(kSystemHeadSection, "portrait0", "", name, sizeof name, GetAppPath(kSystemHeadList).c_str());
    return QString::fromStdString(GetAppPath("UserHead/")) + GbkToQString(name);
}

CPortraitWnd::CPortraitWnd(QWidget* parent)
    : QWidget(parent)
    , m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this))
{
}

CPortraitWnd::~CPortraitWnd() = default;

bool CPortraitWnd::Create(UINT id, QWidget* parent, const QRect& rect)
{
    if (!parent)
        return false;
    setObjectName(QStringLiteral("portraitWnd%1").arg(id));
    setParent(parent);
    setGeometry(rect);
    m_path = m_manager ? m_manager->OwnPortraitPath() : DefaultPortraitPath();
    m_portrait = new CPortraitCtrl(this);
    m_portrait->SetMargin(2);
    m_portrait->Create(kPortraitId, this, QRect(QPoint(0, 0), rect.size()), m_path, kClickMessage, GetSafeHwnd());
    m_portrait->Animate(false);
    m_portrait->SetBorderColor(InterfaceColors::Get(InterfaceColors::kFrame));
    show();
    return true;
}

void CPortraitWnd::SetPicture(const QString& path)
{
    m_path = path;
    if (!m_portrait)
        return;
    m_portrait->FreePicture();
    m_portrait->LoadPicture(path);
}

void CPortraitWnd::SetStatus(std::string_view keyword)
{
    if (m_portrait)
        m_portrait->SetStatus(keyword);
}

void CPortraitWnd::ChooseOwnPortrait(QWidget* parent)
{
    if (!m_manager)
        return;
    qCInfo(lcPortrait) << "the head image manager is not part of this build; own portrait kept for"
                       << (parent ? parent->objectName() : QString());
}

LRESULT CPortraitWnd::OnWindowMessage(UINT msg, WPARAM, LPARAM)
{
    if (msg == kClickMessage)
        ChooseOwnPortrait(this);
    return 0;
}
