/*
 * Shows one user's card as a frameless tool window, in an editable form for the signed-in user and
 * a read-only one for others. After CreateBeside or Create, SetEditMode has to come before
 * SetShopLink, which words its links and picks the portrait by the mode and fixes the user id;
 * UpdateStatus then fills the fields. User records are looked up through the host on each use,
 * because a user can leave the lists while the card is open. Signature edits reach the settings
 * through StoreSignature, either from the link, from Enter or on closing.
 */
#include "UserCardDlg.h"

#include "BitmapRgnButton.h"
#include "ClientSettings.h"
#include "DesktopServices.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "MainRequests.h"
#include "PortraitCtrl.h"
#include "PortraitManager.h"
#include "PresenceStatus.h"
#include "Prompter.h"
#include "SessionState.h"
#include "SystemColors.h"
#include "ToolkitFont.h"
#include "UserCardHost.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "WebLinkTable.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

Q_LOGGING_CATEGORY(lcUserCard, "vorlan.main.card")

namespace {

constexpr COLORREF kLinkBackground = MakeColorRef(240, 243, 250);
constexpr COLORREF kUnderline = MakeColorRef(0, 0, 255);
constexpr int kCorner = 6;
constexpr int kLabelX = 10;
constexpr int kEditX = 84;
constexpr int kEditRight = 229;
constexpr int kRowHeight = 18;
constexpr int kRowLinkWidth = 40;
constexpr int kRowLinkGap = 6;
// The rows of the visible fields and the place of the hidden ones (the display name shares the presence row).
constexpr int kNickRow = 26;
constexpr int kUidRow = 50;
constexpr int kStatusRow = 74;
constexpr int kSignRow = 98;
constexpr int kCompanyRow = 122;
constexpr int kHomePageRow = 146;
// Lies across the home page row at 146, which works because that row's controls are created
// hidden.
constexpr int kDetailsRow = 150;
constexpr int kBelowCard = 190;
// The deployment's shop link mode that offers a user's shop on the card.
constexpr int kShopLinkOffered = 2;

// The corner constant is a diameter, so the radius is 3. The region serves as the window mask and
// has to be made again for each new size.
QRegion RoundedRegion(const QSize& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), kCorner / 2.0, kCorner / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

QString CardStatusWord(std::string_view keyword)
{
    // An empty header text for the keyword is shown as offline, so the presence field is not left
    // blank.
    const QString word = OwnStatusHeaderText(keyword);
    return word.isEmpty() ? QStringLiteral("离线") : word;
}

CUserCardDlg::CUserCardDlg()
    : QWidget(nullptr)
    , m_bkColor(InterfaceColors::Get(InterfaceColors::kUserCard))
    , m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this))
{
    setObjectName(QStringLiteral("userCard"));
    // Closing deletes the card, so it must be created with new, and a pointer to it must not be
    // used after the close has been processed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(ToolkitFont(12));
}

CUserCardDlg::~CUserCardDlg() = default;

bool CUserCardDlg::CreateBeside(QWidget* mainWindow, IUserCardHost* host)
{
    // The host is not owned and has to outlive the card, which still calls it while closing.
    m_host = host;
    m_chatWindow = nullptr;
    return CreateWindow(mainWindow);
}

bool CUserCardDlg::Create(QWidget* chatWindow)
{
    m_chatWindow = chatWindow;
    // Without a host the details and shop links do nothing, no record can be found and no portrait
    // is loaded.
    m_host = nullptr;
    return CreateWindow(chatWindow);
}

bool CUserCardDlg::CreateWindow(QWidget* parent)
{
    if (!parent)
        return false;
    // The tool window flag keeps the card a window of its own although it has a parent, so its
    // position is in screen coordinates, as the dragging code expects.
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint);
    resize(kWidth, kHeight);
    // OnInitDialog uses the controls at once, so they must exist first.
    CreateControls();
    OnInitDialog();
    return true;
}

void CUserCardDlg::CreateControls()
{
    const auto label = [this](const QString& text, int row, bool visible) {
        auto* l = new QLabel(text, this);
        l->setGeometry(kLabelX, row + 2, kEditX - kLabelX, kRowHeight - 2);
        l->setVisible(visible);
        return l;
    };
    const auto edit = [this](int id, int row, int limit, bool visible) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        e->setGeometry(kEditX, row, kEditRight - kEditX, kRowHeight);
        e->setMaxLength(limit);
        // Each field starts read-only; SetEditMode and ShowSignNameRow open the signature and the
        // display name on the own card.
        e->setReadOnly(true);
        e->setVisible(visible);
        // The filter lets the card take Enter before the field handles it.
        e->installEventFilter(this);
        return e;
    };
    const auto link = [this](int id, const QString& text, const QRect& rect, bool visible) {
        auto* l = new CHoverLabel(text, this);
        l->setObjectName(QStringLiteral("link%1").arg(id));
        l->setGeometry(rect);
        l->setVisible(visible);
        return l;
    };
    label(QStringLiteral("昵       称："), kNickRow, true);
    m_nickEdit = edit(1448, kNickRow, 60, true);
    label(QStringLiteral("号       码："), kUidRow, true);
    m_uidEdit = edit(1469, kUidRow, 10, true);
    m_statusLabel = label(QStringLiteral("状       态："), kStatusRow, true);
    m_statusEdit = edit(1450, kStatusRow, 30, true);
    // Placed on the same row as the presence; ShowSignNameRow makes one pair visible and hides the
    // other.
    m_signNameLabel = label(QStringLiteral("显 示 昵 称："), kStatusRow, false);
    m_signNameEdit = edit(1483, kStatusRow, 32, false);
    label(QStringLiteral("个 人 签 名："), kSignRow, true);
    m_signatureEdit = edit(1484, kSignRow, kSignatureLimit, true);
    label(QStringLiteral("用 户 类 型："), kCompanyRow, false);
    m_companyEdit = edit(1449, kCompanyRow, 100, false);
    label(QStringLiteral("企业主页："), kHomePageRow, false);
    m_homePageEdit = edit(1489, kHomePageRow, 256, false);
    m_shopLabel = label(QStringLiteral("商 城 店 铺："), kCompanyRow, false);

    m_updateLink = link(1486, QStringLiteral("更新"), QRect(kEditRight + 6, kSignRow + 2, 46, 14), true);
    m_signNameLink = link(1485, QStringLiteral("更新"), QRect(kEditRight + 6, kStatusRow + 2, 46, 14), false);
    m_detailsLink = link(1453, QStringLiteral("修改详细资料"), QRect(kLabelX, kDetailsRow, 140, 14), true);
    m_homePageLink = link(1451, QStringLiteral("打开"), QRect(kEditRight + 6, kHomePageRow + 2, 46, 14), false);
    m_shopLink = link(1522, QString(), QRect(kEditX, kCompanyRow, 150, 14), false);
    m_blogLink = link(1523, QString(), QRect(kEditX, kHomePageRow, 150, 14), false);
    m_remarkLink = link(1582, QStringLiteral("备注用户信息"), QRect(kLabelX, kBelowCard, 140, 14), true);
    connect(m_updateLink, &CHoverLabel::clicked, this, [this] { OnUpdateSignature(); });
    connect(m_detailsLink, &CHoverLabel::clicked, this, [this] { OnDetails(); });
    // From the event loop: the query lets window messages run while it waits, the link's own among them.
    connect(
        m_shopLink, &CHoverLabel::clicked, this, [this] { OnShopLink(); }, Qt::QueuedConnection);
    connect(m_signNameLink, &CHoverLabel::clicked, this, [this] { OnUpdateSignName(); });

    m_closeButton = new CBitmapRgnButton(this);
    m_closeButton->setObjectName(QStringLiteral("button2"));
    connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
}

void CUserCardDlg::OnInitDialog()
{
    m_closeButton->LoadBitmaps(886, 888, 887, 886, 0, CBitmapRgnButton::kImageNatural);
    m_closeButton->SetTooltipText(QStringLiteral("关闭名片"));
    // When the picture is missing the width is not positive, and 15 pixels keep the button large
    // enough to click.
    const int buttonSide = m_closeButton->GetBitmapWidth() > 0 ? m_closeButton->GetBitmapWidth() : 15;
    m_closeButton->setGeometry(width() - buttonSide - 3, 2, buttonSide, buttonSide);

    const QRect client = rect();
    m_portrait = new CPortraitCtrl(this);
    // A square of 70 by 70 pixels, five from the right edge. Its clicks come back as
    // kPortraitClick messages to this window and end in OnWindowMessage.
    m_portrait->Create(kPortraitId, this, RectLTRB(client.right() + 1 - 75, 20, client.right() + 1 - 5, 90), QString(),
                       kPortraitClick, GetSafeHwnd());
    m_portrait->show();
    m_portrait->Animate(false);
    m_portrait->SetBorderColor(InterfaceColors::Get(InterfaceColors::kFrame));

    m_stripRect = QRect(0, 0, width(), kStripHeight);
    for (CHoverLabel* link : {m_detailsLink, m_homePageLink, m_updateLink, m_signNameLink})
        StyleLink(*link, true);
    for (CHoverLabel* link : {m_shopLink, m_blogLink, m_remarkLink})
        StyleLink(*link, false);
    m_remarkLink->hide();

    m_signNameEdit->setMaxLength(32);
    m_signNameEdit->setReadOnly(true);
    m_signatureEdit->setMaxLength(kSignatureLimit);
    if (!m_strip.LoadFromResource(890, false))
        qCWarning(lcUserCard) << "card strip picture missing; the strip is drawn without it";
    setMask(RoundedRegion(size()));

    QPalette look = palette();
    look.setColor(QPalette::Window, ColorRefToQColor(m_bkColor));
    look.setColor(QPalette::WindowText, ColorRefToQColor(m_textColor));
    setPalette(look);
}

void CUserCardDlg::StyleLink(CHoverLabel& link, bool withPicture)
{
    link.SetTextColor(m_textColor);
    link.SetUnderline(true, kUnderline);
    link.SetBkColor(kLinkBackground);
    link.SetAltColor(m_textColor);
    if (withPicture)
        link.SetBitmap(889);
}

void CUserCardDlg::SetEdgesShown(bool shown)
{
    // The colours depend on each field's read-only flag, so this has to run after the flags are
    // set; SetEditMode calls it last for that reason.
    for (QLineEdit* e : {m_uidEdit, m_nickEdit, m_signNameEdit, m_signatureEdit, m_statusEdit, m_companyEdit}) {
        e->setFrame(shown);
        // Read-only fields take the card's colours; the editable signature keeps the edit's own.
        QPalette look = e->palette();
        look.setColor(QPalette::Base, e->isReadOnly() ? ColorRefToQColor(m_bkColor) : QColor(Qt::white));
        look.setColor(QPalette::Text, e->isReadOnly() ? ColorRefToQColor(m_textColor) : QColor(Qt::black));
        e->setPalette(look);
    }
}

void CUserCardDlg::SetEditMode(int mode)
{
    m_mode = mode;
    if (mode == kOwnCard) {
        // Setting the own mode sends an information request each time; the card goes on without
        // waiting for an answer here.
        MainRequests().SendInfoRequest(g_dwLoginUid, 0);
        m_updateLink->show();
        m_detailsLink->setText(QStringLiteral("修改详细资料"));
        // Ends the field at x 228, the corner being inclusive, so the update link at 235 stays
        // free. On another user's card that link is hidden and the field runs on to five pixels
        // before the card's edge.
        m_signatureEdit->setGeometry(
            QRect(m_signatureEdit->pos(), QPoint(kEditRight - 1, m_signatureEdit->geometry().bottom())));
        // With this option on, the own card keeps the presence row and the display name cannot be
        // edited.
        ShowSignNameRow(!g_ClientSettings.bCardOptionB);
        m_signatureEdit->setReadOnly(false);
        SetEdgesShown(false);
        return;
    }
    m_updateLink->hide();
    ShowSignNameRow(false);
    m_detailsLink->setText(QStringLiteral("查看用户详细资料"));
    m_signatureEdit->setGeometry(RectLTRB(m_signatureEdit->x(), m_signatureEdit->y(), width() - 5,
                                          m_signatureEdit->y() + m_signatureEdit->height()));
    m_signatureEdit->setReadOnly(true);
    SetEdgesShown(true);
}

void CUserCardDlg::ShowSignNameRow(bool shown)
{
    // The portrait stands right of the row, so the shown name makes room for its link.
    const int editRight = shown ? kEditRight - kRowLinkWidth - kRowLinkGap : kEditRight;
    m_signNameEdit->setGeometry(RectLTRB(kEditX, kStatusRow, editRight, kStatusRow + kRowHeight));
    m_signNameLink->setGeometry(editRight + kRowLinkGap, kStatusRow + 2, kRowLinkWidth, 14);
    m_statusLabel->setVisible(!shown);
    m_statusEdit->setVisible(!shown);
    m_signNameLabel->setVisible(shown);
    m_signNameEdit->setVisible(shown);
    // The name can be typed in only while its row is shown, so another user's card never offers it
    // for editing.
    m_signNameEdit->setReadOnly(!shown);
    m_signNameLink->setVisible(shown);
}

void CUserCardDlg::SetShopLink(const UserRecord* record)
{
    if (!record)
        return;
    // Record, ShowsSignedInUser and the shop query go by this id. A null record returns earlier
    // and leaves the card's user as it was.
    m_uid = record->uid;
    const QString name = GbkToQString(GetUserDisplayName(record));
    const QString shop = m_mode == kOwnCard ? QStringLiteral("%1 的店铺") : QStringLiteral("查看 %1 的店铺");
    m_shopLink->setText(shop.arg(name));
    m_blogLink->setText(shop.arg(name));
    const bool shopOffered = g_ClientSettings.nShopLinkMode == kShopLinkOffered;
    m_shopLabel->setVisible(shopOffered);
    m_shopLink->setVisible(shopOffered);
    const CPortraitManager* portraits = m_host ? m_host->Portraits() : nullptr;
    if (!portraits)
        return;
    const CPortraitManager& manager = *portraits;
    // For another user SetPortrait already looks up the record for the presence look, so
    // SetGroupIds should have been called before when the user is found through a group.
    SetPortrait(m_mode == kOwnCard ? manager.OwnPortraitPath() : manager.GetContactPortrait(m_uid));
}

void CUserCardDlg::SetGroupIds(std::uint32_t majorId, std::uint32_t minorId)
{
    m_groupMajor = majorId;
    m_groupMinor = minorId;
}

bool CUserCardDlg::ShowsSignedInUser() const
{
    // The zero test matters before a login, when both ids could be 0 and would compare equal.
    return m_uid != 0 && m_uid == g_dwLoginUid;
}

UserRecord* CUserCardDlg::Record() const
{
    if (!m_host || m_uid == 0)
        return nullptr;
    // The result is not kept, since the entry may vanish from the lists; each caller has to deal
    // with null.
    return m_host->FindUser(m_uid, m_groupMajor, m_groupMinor);
}

void CUserCardDlg::CloseVanished()
{
    qCInfo(lcUserCard) << "user" << m_uid << "left the lists; the card closes";
    // Goes through closeEvent, so an edited signature on the own card is still saved.
    close();
}

void CUserCardDlg::UpdateStatus()
{
    if (m_uid == 0)
        return;
    const UserRecord* record = Record();
    if (!record) {
        // The card is on its way out after this, so none of its fields are filled any more.
        CloseVanished();
        return;
    }
    m_nick = GbkToQString(RecordText(record->nick));
    m_company = GbkToQString(RecordText(record->company));
    m_homePage = GbkToQString(RecordText(record->homepage));
    m_uidText = QString::number(record->uid);
    m_statusText = CardStatusWord(RecordText(record->status));
    // The own card shows the name and signature from the local settings, which StoreSignature
    // changes directly, and not those in the list record.
    if (m_mode == kOwnCard) {
        m_signNameEdit->setText(GbkToQString(RecordText(g_Settings.szSignName)));
        m_signatureEdit->setText(GbkToQString(RecordText(g_Settings.szSignText)));
    } else {
        m_signNameEdit->setText(GbkToQString(RecordText(record->signName)));
        m_signatureEdit->setText(GbkToQString(RecordText(record->signContent)));
    }
    ApplyPresenceLook(record);
    m_nickEdit->setText(m_nick);
    m_companyEdit->setText(m_company);
    m_homePageEdit->setText(m_homePage);
    m_uidEdit->setText(m_uidText);
    m_statusEdit->setText(m_statusText);
}

void CUserCardDlg::ApplyPresenceLook(const UserRecord* record)
{
    if (!m_portrait)
        return;
    // The signed-in user's look comes from the global login status and needs no record. For others
    // a null record leaves the portrait as it is.
    if (ShowsSignedInUser())
        m_portrait->SetStatus(RecordText(g_szLoginStatus));
    else if (record)
        m_portrait->SetContactStatus(RecordText(record->status));
}

void CUserCardDlg::SetStatusText(const QString& text)
{
    // Presence changes of the signed-in user must not touch a card that shows somebody else.
    if (!ShowsSignedInUser())
        return;
    m_statusText = text;
    m_statusEdit->setText(text);
    if (m_portrait)
        m_portrait->SetStatus(RecordText(g_szLoginStatus));
}

void CUserCardDlg::SetPortrait(const QString& path)
{
    if (!m_portrait)
        return;
    m_portrait->FreePicture();
    m_portrait->LoadPicture(path);
    // The presence look is applied again after each new picture. The own card passes null because
    // its look does not come from a record, which spares the lookup.
    ApplyPresenceLook(ShowsSignedInUser() ? nullptr : Record());
}

LRESULT CUserCardDlg::OnWindowMessage(UINT msg, WPARAM, LPARAM)
{
    // A click on another user's portrait is ignored; only the signed-in user can choose a picture.
    if (msg == kPortraitClick && ShowsSignedInUser() && m_host)
        m_host->ChooseOwnPortrait();
    return 0;
}

bool CUserCardDlg::StoreSignature(const QString& text)
{
    // The limit counts characters of the Qt string, while the settings field is limited in bytes.
    // SetRecordText therefore comes next, and the later write to the store takes the text from
    // that field.
    std::string gbk = QStringToGbk(text.left(kSignatureLimit));
    SetRecordText(g_Settings.szSignText, gbk);
    // The host hears of the edit before the write is tried, and SignatureStored follows only when
    // it succeeded. After a failure the settings in memory keep the new text while the store does
    // not have it.
    if (m_host)
        m_host->SignatureEdited(gbk);
    if (!SetTextParam(g_dwLoginUid, "private_content", g_Settings.szSignText)) {
        qCWarning(lcUserCard) << "signature not stored: the settings store of" << g_dwLoginUid << "is not there";
        return false;
    }
    if (m_host)
        m_host->SignatureStored();
    return true;
}

void CUserCardDlg::OnUpdateSignature()
{
    if (m_mode != kOwnCard)
        return;
    if (!StoreSignature(m_signatureEdit->text()))
        return;
    // Reads the setting back, so the field shows what was really kept if the text was cut.
    m_signatureEdit->setText(GbkToQString(RecordText(g_Settings.szSignText)));
    Prompter().MessageBox(this, QStringLiteral("修改个人信息成功!"), QStringLiteral("个人信息"),
                          MB_OK | MB_ICONINFORMATION);
}

void CUserCardDlg::SaveEdits()
{
    // Runs at most once per card, since a window can receive more than one close event.
    if (m_saved || m_mode != kOwnCard)
        return;
    m_saved = true;
    std::string edited = QStringToGbk(m_signatureEdit->text().left(kSignatureLimit));
    char cut[sizeof g_Settings.szSignText] = {};
    // The typed text is cut to the size of the settings field before the comparison; otherwise a
    // text too long for the field would differ on its lost tail alone and be stored again.
    GbkSafeCopy(cut, sizeof cut, edited);
    // An empty field counts as a change when a signature is set, so UpdateStatus must have filled
    // the field before the own card closes.
    if (RecordText(cut) != RecordText(g_Settings.szSignText))
        StoreSignature(m_signatureEdit->text());
}

void CUserCardDlg::OnDetails()
{
    if (!m_host)
        return;
    if (m_mode == kOwnCard) {
        m_host->OpenDetails(m_host->OwnRecord());
        close();
        return;
    }
    // Looked up at the time of the click: the user may have been removed since the card was
    // filled, and then a message takes the place of the details. The card closes either way.
    UserRecord* record = Record();
    if (record)
        m_host->OpenDetails(record);
    else
        Prompter().MessageBox(this, QStringLiteral("此用户已经从好友列表中或群成员列表中删除！"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
    close();
}

void CUserCardDlg::OnShopLink()
{
    if (!m_host || m_uid == 0)
        return;
    // The query waits for its answer with the window messages going on; the card may close meanwhile.
    const QPointer<CUserCardDlg> card(this);
    const std::string address = m_host->QueryShop(m_uid);
    // The guarded pointer is null once the card has been deleted. Nothing of the object may be
    // used then, not even m_uid for the log entry below.
    if (!card)
        return;
    // The answer goes to the browser only when it passes this test; otherwise the user is told
    // that no shop was found.
    if (!IsUsableLinkAddress(address.c_str())) {
        qCInfo(lcUserCard) << "the shop query for" << m_uid << "gave no web address";
        Prompter().MessageBox(this, QStringLiteral("没有找到该用户的店铺。"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        close();
        return;
    }
    OpenUrlInBrowser(address.c_str());
    close();
}

void CUserCardDlg::OnUpdateSignName()
{
    // Matches the conditions under which SetEditMode shows the editable name row. This link alone
    // applies the name; closing the card saves only the signature.
    if (m_mode != kOwnCard || g_ClientSettings.bCardOptionB || !m_host)
        return;
    const std::string name = QStringToGbk(m_signNameEdit->text());
    m_host->ApplyOwnDisplayName(name.c_str());
    Prompter().MessageBox(this, QStringLiteral("修改个人信息成功!"), QStringLiteral("个人信息"),
                          MB_OK | MB_ICONINFORMATION);
}

void CUserCardDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor frame = InterfaceColors::Color(InterfaceColors::kFrame);
    p.fillRect(rect(), ColorRefToQColor(m_bkColor));
    if (m_strip.IsLoaded())
        m_strip.DrawStretched(&p, 0, 0, m_stripRect.width(), kStripHeight, 0, 0, 15, m_strip.Height());
    // A two pixel pen centred on x 1 covers the outermost columns. The sides start below the strip
    // so that they do not cross its picture.
    p.setPen(QPen(frame, 2));
    p.drawLine(QPoint(1, kStripHeight), QPoint(1, height() - 1));
    p.drawLine(QPoint(1, height() - 1), QPoint(width() - 1, height() - 1));
    p.drawLine(QPoint(width() - 1, kStripHeight), QPoint(width() - 1, height() - 1));
    p.setPen(QPen(frame, 1));
    p.setBrush(Qt::NoBrush);
    // One pixel smaller each way, so that the right and bottom lines fall inside the widget and
    // not beyond its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -1, -1), kCorner / 2.0, kCorner / 2.0);
}

void CUserCardDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMask(RoundedRegion(size()));
    // The strip is also the area that starts a drag, so it has to follow the width.
    m_stripRect = QRect(0, 0, width(), kStripHeight);
}

void CUserCardDlg::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !m_stripRect.contains(event->position().toPoint()))
        return;
    m_dragging = true;
    // Remembers where in the card it was gripped. With the card at (100, 100) and a press at (130,
    // 110) the offset is (30, 10), and a move to (200, 150) puts the card at (170, 140).
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void CUserCardDlg::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // The button is checked again, so the card does not follow the pointer if the release never
    // arrived.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void CUserCardDlg::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

bool CUserCardDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main key as Return and the keypad one as Enter; both are handled alike.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    // Enter never reaches the card; on the own card it stores the signature being edited.
    if (m_mode == kOwnCard && watched == m_signatureEdit)
        OnUpdateSignature();
    return true;
}

void CUserCardDlg::closeEvent(QCloseEvent* event)
{
    // Saving comes first because it may still call the host about the signature; after OnCardGone
    // the host should no longer count on this card.
    SaveEdits();
    if (m_host)
        m_host->OnCardGone(this);
    QWidget::closeEvent(event);
}
