#pragma once

#include "WindowReceiver.h"

#include <QDialog>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace updater {

// What the form needs of the rest of the library; every function may be unset (no data module yet).
struct TNewUserFormHost {
    // The registration request to the registration server; false without an answer.
    std::function<bool(const std::string& request, std::vector<std::string>& answer)> requestFields;
    // The announced package's address, and downloads of the package (kind 1) and of its signature.
    std::function<std::string()> updateAddress;
    std::function<bool(const std::string& address)> addUpdateTask;
    std::function<bool(const std::string& address, const std::string& savedFile)> addSignatureTask;
    // The session's update-started flag.
    std::function<bool()> updateStarted;
    std::function<void()> setUpdateStarted;
    // The newest version the server announced (0 before any announcement).
    std::function<int()> announcedVersion;
    // True when files can be made and replaced in the folder.
    std::function<bool(const std::string& folder)> canWriteFolder;
    std::string appFolder; // file-system path ending in '/'
    std::string programFolder; // the running program's folder, which the swap writes, ending in '/'
    std::string updateKey; // the publisher's public key (hex)
    int ownVersion = 0; // this program's version; a package must carry a newer one
    std::string limitFile;
    std::function<std::time_t()> clock;
};

// The new-account wizard: four pages of profile, one registration request, the number the server gives.
// It is also the window the update notices reach (1032 start the package's download, 1030 it was added
// or has arrived); an arrived package is checked, unpacked and the owner told to restart (3124). A package
// that cannot be applied is reported with its reason and its announced version kept as failed in the
// settings file, so that version is not fetched again.
class TFrmNewUser : public QDialog, public IWindowReceiver {
public:
    static constexpr UINT kMsgUpdateTask = 1030;
    // wParam of kMsgUpdateTask once the package has arrived (0: its download was added).
    static constexpr WPARAM kUpdateFinished = 1;
    static constexpr UINT kMsgNewVersion = 1032;
    static constexpr UINT kMsgRestart = 3124;

    TFrmNewUser(TNewUserFormHost host, HWND ownerWindow);
    ~TFrmNewUser() override;

    HWND Handle() const { return m_handle; }
    // Runs the form modally; 1 with number and password (at most 99 bytes each, GBK) after a registration.
    unsigned char ShowNewUser(char* number, char* password);
    bool Registered() const { return m_registered; }
    int Page() const;

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void setVisible(bool visible) override;

    // The update package's path and its signature's (file-system paths).
    std::string PackageFile() const;

private:
    void EnsurePages();
    void BuildPages();
    QWidget* BasicPage();
    QWidget* ContactPage();
    QWidget* DetailPage();
    QWidget* SecurityPage();
    QWidget* StatusPage();
    QWidget* ResultPage();
    void ResetChoices();
    void ClearInputs();
    void UpdateActions();
    void NextClicked();
    void PriorClicked();
    bool CheckContactPage();
    bool CheckSecurityPage();
    bool CheckRegisterLimit();
    bool RegisterUser();
    void SetPage(int page);
    void FocusPage();
    void Tell(const QString& text, unsigned icon);
    void CountryChanged();
    void ProvinceChanged();
    void StartUpdateDownload();
    void OnUpdateTaskMessage(WPARAM wParam, LPARAM lParam);
    void ApplyUpdatePackage();
    // Why the arrived package cannot be applied; empty when it can.
    std::string UpdateProblem(const std::string& package) const;
    void FailUpdate(const std::string& reason, int packageVersion);

    TNewUserFormHost m_host;
    HWND m_owner = 0;
    HWND m_handle = 0;
    bool m_registered = false;
    // The package and its signature each report their arrival; whichever comes second must not apply
    // (or refuse) the package, and ask for a restart, a second time.
    bool m_updateHandled = false;
    int m_portrait = 0;

    QStackedWidget* m_pages = nullptr;
    QPushButton* m_prior = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_nickName = nullptr;
    QComboBox* m_sex = nullptr;
    QComboBox* m_birthMonth = nullptr;
    QComboBox* m_birthDay = nullptr;
    QComboBox* m_country = nullptr;
    QComboBox* m_province = nullptr;
    QComboBox* m_city = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_mobile = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_homePage = nullptr;
    QButtonGroup* m_visibility = nullptr;
    QComboBox* m_profession = nullptr;
    QComboBox* m_bloodType = nullptr;
    QComboBox* m_marriage = nullptr;
    QComboBox* m_constellation = nullptr;
    QPlainTextEdit* m_introduction = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_password2 = nullptr;
    QButtonGroup* m_addPolicy = nullptr;
    QLabel* m_result = nullptr;
    QLineEdit* m_number = nullptr;
};

} // namespace updater
