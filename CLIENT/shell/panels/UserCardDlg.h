#pragma once

#include "InterfaceColors.h"
#include "SkinBitmap.h"
#include "WindowTable.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string_view>

class CBitmapRgnButton;
class CHoverLabel;
class CPortraitCtrl;
class IUserCardHost;
class QLabel;
class QLineEdit;
struct UserRecord;

// The words a card shows for a presence keyword; any text outside the table reads "离线".
QString CardStatusWord(std::string_view keyword);

// A small borderless card beside the main window with one user at a glance: portrait, nick, number, presence
// and signature. On the signed-in user's own card the signature can be edited and stored. The card keeps
// only the uid (and the group it was opened from) and looks the user up whenever it needs the record; a user
// who has gone from the lists closes the card. It deletes itself when its window closes.
class CUserCardDlg : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    enum Mode { kOwnCard = 1, kOtherCard = 2 };

    static constexpr int kWidth = 312;
    static constexpr int kHeight = 178;
    static constexpr int kStripHeight = 18;
    static constexpr UINT kPortraitClick = 11247;
    static constexpr int kPortraitId = 1237;
    static constexpr int kSignatureLimit = 100;

    CUserCardDlg();
    ~CUserCardDlg() override;

    // Creates the card beside the main window (its parent) or in a chat window (which then sets the host).
    bool CreateBeside(QWidget* mainWindow, IUserCardHost* host);
    bool Create(QWidget* chatWindow);
    void SetHost(IUserCardHost* host) { m_host = host; }

    // The showing window calls these in this order, setting the group ids between the second and third.
    void SetEditMode(int mode);
    void SetShopLink(const UserRecord* record);
    void SetGroupIds(std::uint32_t majorId, std::uint32_t minorId);
    void UpdateStatus();

    // The presence words of the signed-in user, when the card shows that user.
    void SetStatusText(const QString& text);
    void SetPortrait(const QString& path);
    // Stores the edited signature of the own card and says so in a box.
    void OnUpdateSignature();
    // The details link: the user's detail window, then the card closes.
    void OnDetails();
    // The shop link: asks the updater servers for the shown user's shop and opens it, then the card closes.
    void OnShopLink();
    // The display name's update link of an own card whose display name the deployment lets the user edit.
    void OnUpdateSignName();

    std::uint32_t ShownUid() const { return m_uid; }
    std::uint32_t GroupMajor() const { return m_groupMajor; }
    std::uint32_t GroupMinor() const { return m_groupMinor; }
    int EditMode() const { return m_mode; }
    bool ShowsSignedInUser() const;
    // The record shown, looked up now; null when the user has gone.
    UserRecord* Record() const;

    QLineEdit* NickEdit() const { return m_nickEdit; }
    QLineEdit* UidEdit() const { return m_uidEdit; }
    QLineEdit* StatusEdit() const { return m_statusEdit; }
    QLineEdit* SignNameEdit() const { return m_signNameEdit; }
    QLineEdit* SignatureEdit() const { return m_signatureEdit; }
    CHoverLabel* UpdateLink() const { return m_updateLink; }
    CHoverLabel* DetailsLink() const { return m_detailsLink; }
    CHoverLabel* ShopLink() const { return m_shopLink; }
    QLabel* ShopLabel() const { return m_shopLabel; }
    CHoverLabel* SignNameLink() const { return m_signNameLink; }
    CBitmapRgnButton* CloseButton() const { return m_closeButton; }
    CPortraitCtrl* Portrait() const { return m_portrait; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CreateWindow(QWidget* parent);
    void CreateControls();
    void OnInitDialog();
    void StyleLink(CHoverLabel& link, bool withPicture);
    void SetEdgesShown(bool shown);
    // The display name row in the place of the presence row, editable, with its update link.
    void ShowSignNameRow(bool shown);
    void ApplyPresenceLook(const UserRecord* record);
    // Stores the signature text and lets the main window show it; false when the store was not there.
    bool StoreSignature(const QString& text);
    // At the window's end: an own card stores a changed signature without a word.
    void SaveEdits();
    void CloseVanished();

    std::uint32_t m_uid = 0;
    std::uint32_t m_groupMajor = 0;
    std::uint32_t m_groupMinor = 0;
    IUserCardHost* m_host = nullptr;
    QPointer<QWidget> m_chatWindow;
    int m_mode = kOwnCard;
    QString m_nick;
    QString m_company;
    QString m_homePage;
    QString m_uidText;
    QString m_statusText;
    CPortraitCtrl* m_portrait = nullptr;
    COLORREF m_bkColor;
    COLORREF m_textColor = MakeColorRef(107, 134, 165);
    CSkinBitmap m_strip;
    QRect m_stripRect;
    QLineEdit* m_nickEdit = nullptr;
    QLineEdit* m_uidEdit = nullptr;
    QLineEdit* m_statusEdit = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_signNameLabel = nullptr;
    QLabel* m_shopLabel = nullptr;
    QLineEdit* m_signNameEdit = nullptr;
    QLineEdit* m_signatureEdit = nullptr;
    QLineEdit* m_companyEdit = nullptr;
    QLineEdit* m_homePageEdit = nullptr;
    CHoverLabel* m_updateLink = nullptr;
    CHoverLabel* m_signNameLink = nullptr;
    CHoverLabel* m_detailsLink = nullptr;
    CHoverLabel* m_homePageLink = nullptr;
    CHoverLabel* m_shopLink = nullptr;
    CHoverLabel* m_blogLink = nullptr;
    CHoverLabel* m_remarkLink = nullptr;
    CBitmapRgnButton* m_closeButton = nullptr;
    bool m_saved = false;
    // Set while the card is dragged by its strip: where the press was, relative to the card.
    bool m_dragging = false;
    QPoint m_dragOffset;
    CWindowRegistration m_registration;
};
