#include "FormWiring.h"

#include "AppFolder.h"
#include "DataModule.h"
#include "GbkText.h"
#include "SysOpt.h"
#include "WindowTable.h"

#include <unistd.h>

namespace updater {

TNewUserFormHost DataModuleFormHost(std::function<TDM*()> dataModule, const std::string& appFolder)
{
    TNewUserFormHost host;
    host.requestFields = [dataModule](const std::string& request, std::vector<std::string>& answer) {
        TDM* dm = dataModule();
        return dm && dm->RequestFields(0, request, answer);
    };
    host.updateAddress = [dataModule] {
        TDM* dm = dataModule();
        return dm ? dm->Session().UpdateAddress() : std::string();
    };
    host.addUpdateTask = [dataModule](const std::string& address) {
        TDM* dm = dataModule();
        return dm && dm->AddDownTask(address, 0, "", 1, 0, "", "");
    };
    host.addSignatureTask = [dataModule](const std::string& address, const std::string& savedFile) {
        TDM* dm = dataModule();
        return dm && dm->AddSignatureTask(address, Utf8ToGbk(savedFile));
    };
    host.updateStarted = [dataModule] {
        TDM* dm = dataModule();
        return dm && dm->Session().UpdateDownloadStarted();
    };
    host.setUpdateStarted = [dataModule] {
        if (TDM* dm = dataModule())
            dm->Session().SetUpdateDownloadStarted(true);
    };
    host.announcedVersion = [dataModule] {
        TDM* dm = dataModule();
        return dm ? static_cast<int>(dm->Session().NewestVersion()) : 0;
    };
    host.canWriteFolder = [](const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; };
    host.appFolder = appFolder;
    host.programFolder = GetProgramFolder();
    host.ownVersion = TSessionCommands::kClientVersion;
    host.updateKey = TSysOpt::ReadUpdateKey(appFolder, "SysOpt.ini");
    return host;
}

void WireUpdateNotices(TDM& dm, HWND form)
{
    dm.SetOnNewVersion([form] { PostMessage(form, TFrmNewUser::kMsgNewVersion, 0, 0); });
    dm.SetOnUpdateAdded([form] { PostMessage(form, TFrmNewUser::kMsgUpdateTask, 0, 0); });
    // The form applies the package from its own known path, so the notice carries no text: a text handed
    // over with a message is lost when the form goes before the message arrives.
    dm.SetOnUpdateFinished([form](const std::string&) {
        PostMessage(form, TFrmNewUser::kMsgUpdateTask, TFrmNewUser::kUpdateFinished, 1);
    });
    // A version the server announced before the form was there is taken now, not at the next status.
    dm.Session().CheckNewVersion();
}

void UnwireUpdateNotices(TDM& dm)
{
    dm.SetOnNewVersion({});
    dm.SetOnUpdateAdded({});
    dm.SetOnUpdateFinished({});
}

} // namespace updater
