#pragma once

#include "WindowTable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CLogoManagerDlg;
class CPortraitCtrl;
class CPortraitManager;

// The header panel's window with the signed-in user's portrait: a portrait control over its whole area that
// shows the manager's own portrait (or the first system head without a manager) and runs the own-portrait
// choice when clicked.
class CPortraitWnd : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    // The portrait's click message to this window.
    static constexpr UINT kClickMessage = 16036;
    static constexpr UINT kPortraitId = 1025;

    explicit CPortraitWnd(QWidget* parent = nullptr);
    ~CPortraitWnd() override;

    // Set before Create; null means the choice is not available.
    void SetManager(CPortraitManager* manager) { m_manager = manager; }
    // Whose own images the choice lists.
    void SetLoginUid(std::uint32_t uid) { m_loginUid = uid; }
    // Told after the own portrait changed, so other windows show it too.
    void SetOwnPortraitListener(std::function<void()> listener) { m_onOwnChanged = std::move(listener); }
    CPortraitManager* Manager() const { return m_manager; }
    bool Create(UINT id, QWidget* parent, const QRect& rect);
    // Shows the picture at path from now on.
    void SetPicture(const QString& path);
    void SetStatus(std::string_view keyword);
    // Lets the user choose a new own portrait in the head image manager, opened over parent; the choice
    // takes effect when the manager closes with OK.
    void ChooseOwnPortrait(QWidget* parent);
    CLogoManagerDlg* ChoiceDialog() const;

    CPortraitCtrl* Portrait() const { return m_portrait; }
    const QString& PicturePath() const { return m_path; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnChoiceDone(int result);

    CPortraitManager* m_manager = nullptr;
    std::uint32_t m_loginUid = 0;
    std::function<void()> m_onOwnChanged;
    QPointer<CLogoManagerDlg> m_choice;
    std::string m_status;
    CPortraitCtrl* m_portrait = nullptr;
    QString m_path;
    CWindowRegistration m_registration;
};

// The picture shown before any choice is known: "portrait0" of the system head list, under "UserHead".
QString DefaultPortraitPath();
