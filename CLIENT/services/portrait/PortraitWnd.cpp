/*
 * Shows one picture in a child control and turns a click on it into an application-modal choice
 * dialog. The control posts its click to this window's handle, OnWindowMessage passes it to
 * ChooseOwnPortrait, and the dialog's finished signal leads to OnChoiceDone, which hands an
 * accepted choice to the manager and reloads the picture. The manager has to be set before Create,
 * which takes the starting picture from it.
 */
#include "PortraitWnd.h"

#include "AppFolder.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "LogoManagerDlg.h"
#include "PortraitCtrl.h"
#include "PortraitManager.h"
#include "PrivateProfile.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPortrait, "vorlan.services.portrait")

QString DefaultPortraitPath()
{
    char name[64] = {};
    // A missing entry leaves name empty, so the result is then just the folder path.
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
    // The handle passed last makes this window the receiver of the control's click message.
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
    m_status = keyword;
    if (m_portrait)
        m_portrait->SetStatus(keyword);
}

void CPortraitWnd::ChooseOwnPortrait(QWidget* parent)
{
    if (!m_manager)
        return;
    // The dialog deletes itself on close and the QPointer then turns null, so a further request
    // while it is open only brings it to the front.
    if (m_choice) {
        m_choice->raise();
        m_choice->activateWindow();
        return;
    }
    m_choice = new CLogoManagerDlg(m_loginUid, m_manager, parent ? parent : this);
    m_choice->setAttribute(Qt::WA_DeleteOnClose);
    m_choice->setWindowModality(Qt::ApplicationModal);
    m_choice->SetCurrent(m_manager->OwnNumber(), m_manager->OwnIsUserDefined(), m_manager->OwnPortraitPath());
    connect(m_choice, &QDialog::finished, this, &CPortraitWnd::OnChoiceDone);
    // open() returns at once; the result arrives later through finished.
    m_choice->open();
}

CLogoManagerDlg* CPortraitWnd::ChoiceDialog() const
{
    return m_choice;
}

void CPortraitWnd::OnChoiceDone(int result)
{
    if (!m_choice || !m_manager)
        return;
    if (result == QDialog::Accepted) {
        int number = 0;
        bool userDefined = false;
        QString path;
        // The dialog can still be read here, because Qt defers delete-on-close until control is
        // back in the event loop.
        m_choice->GetResult(number, userDefined, path);
        if (!m_manager->ApplyOwnChoice(userDefined, number, path))
            qCWarning(lcPortrait) << "the own portrait choice could not be stored";
    }
    // Also after Cancel: removing the chosen image may have changed the portrait.
    SetPicture(m_manager->OwnPortraitPath());
    // The copy keeps SetStatus from assigning m_status from a view into its own buffer.
    SetStatus(std::string(m_status));
    if (m_onOwnChanged)
        m_onOwnChanged();
}

LRESULT CPortraitWnd::OnWindowMessage(UINT msg, WPARAM, LPARAM)
{
    if (msg == kClickMessage)
        ChooseOwnPortrait(this);
    return 0;
}
