#include "MainDlg.h"

#include "AvWizardCommand.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommands, "vorlan.main.commands")

namespace {

constexpr unsigned ID_OWN_CARD = 40002;
constexpr unsigned ID_AV_WIZARD = 40014;
constexpr unsigned ID_RESTORE_WINDOW = 40015;

} // namespace

void CMainDlg::OnCommand(unsigned id)
{
    switch (id) {
    case ID_OWN_CARD:
        ShowOwnCard();
        break;
    case ID_AV_WIZARD:
        OpenAvWizard(this);
        break;
    case ID_RESTORE_WINDOW:
        RestoreMainWindow();
        break;
    default:
        qCInfo(lcCommands) << "command" << id << "has no window in this build";
        break;
    }
}
