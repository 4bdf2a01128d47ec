/*
 * Keeps the name, presence and signature as GBK strings and fits them into one line anew at each
 * paint, so a text setter or a resize needs only to request a repaint. Create makes the links
 * first and then OnInitDialog styles them, reads the offsets and adds the portrait. Painting
 * relies on the links being there, because the icons are placed from their geometry. The mouse
 * handlers share the hover flag, the pressed flag and the vertical text offset with TextRect and
 * paintEvent, and pass clicks on to the host, which may be null.
 */
#include "MainHeadPanel.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "DesktopServices.h"
#include "GbkText.h"
#include "HeaderText.h"
#include "HoverLabel.h"
#include "PrivateProfile.h"
#include "SessionState.h"
#include "SystemColors.h"
#include "ToolkitFont.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "WebSites.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcHeadPanel, "vorlan.main.header")

namespace {

constexpr int kTextHeight = 15;
constexpr int kIconSize = 16;
// Where the template puts the links and the own-card area.
const QRect kSearchLinkRect(78, 44, 64, 14);
const QRect kCardLinkRect(168, 44, 60, 14);
const QRect kForumLinkRect(78, 60, 64, 14);
const QRect kSpaceLinkRect(168, 60, 60, 14);
const QRect kCardAreaRect(70, 18, 150, 20);
constexpr COLORREF kLinkBackground = MakeColorRef(240, 243, 250);
constexpr COLORREF kUnderline = MakeColorRef(0, 0, 255);
// The underline runs one pixel below the text, which the label centres: two pixels of room above and below.
constexpr int kUnderlineRoom = 4;

// The configuration's value of an [interface] key as a number; 0 when it is missing or empty.
int ReadOffset(const char* key)
{
    // Room for five characters and the terminator, so a longer value is cut; text that is not a
    // number gives 0 through atoi.
    char value[6] = {};
    GetPrivateProfileString("interface", key, "", value, sizeof value, GetAppPath("VorlanConfig.ini").c_str());
    return value[0] ? std::atoi(value) : 0;
}

QPixmap SkinIcon(unsigned id)
{
    return QPixmap::fromImage(LoadSkinResource(id));
}

} // namespace

CMainHeadPanel::CMainHeadPanel(QWidget* parent)
    : QWidget(parent)
    , m_textColor(InterfaceColors::Get(InterfaceColors::kEmphasisText))
    , m_hoverColor(InterfaceColors::Get(InterfaceColors::kLink))
    , m_font(ToolkitFont(12, QFont::Bold))
{
    setObjectName(QStringLiteral("headPanel"));
    // Without tracking, move events arrive only while a button is held and the line would not
    // change colour under the pointer.
    setMouseTracking(true);
    if (!m_background.LoadFromResource(kBackgroundPicture, false))
        qCWarning(lcHeadPanel) << "header picture" << kBackgroundPicture << "missing; the panel is drawn without it";
    m_searchIcon = SkinIcon(782);
    m_cardIcon = SkinIcon(783);
}

CMainHeadPanel::~CMainHeadPanel() = default;

bool CMainHeadPanel::Create(QWidget* parent)
{
    // Without a parent nothing is created, and the link pointers stay null.
    if (!parent)
        return false;
    setParent(parent);
    CreateControls();
    OnInitDialog();
    show();
    return true;
}

void CMainHeadPanel::CreateControls()
{
    // The labels are children of the panel, so Qt deletes them with it.
    const auto link = [this](int id, const QRect& rect, const QString& text, bool visible) {
        auto* label = new CHoverLabel(text, this);
        label->setObjectName(QStringLiteral("link%1").arg(id));
        label->setGeometry(rect);
        label->setVisible(visible);
        return label;
    };
    m_searchLink = link(kSearchLinkId, kSearchLinkRect, QString(), true);
    m_cardLink = link(kCardLinkId, kCardLinkRect, QString(), true);
    m_forumLink = link(kForumLinkId, kForumLinkRect, QStringLiteral("联盟论坛"), false);
    m_spaceLink = link(kSpaceLinkId, kSpaceLinkRect, QStringLiteral("个人空间"), false);
    // The web search site's home page, as the deployment names it.
    connect(m_searchLink, &CHoverLabel::clicked, this,
            [] { OpenUrlInBrowser(QStringToGbk(ReadWebSites().searchHome).c_str()); });
    connect(m_cardLink, &CHoverLabel::clicked, this, [this] { ShowOwnCard(); });
    m_cardArea = kCardAreaRect;
}

void CMainHeadPanel::OnInitDialog()
{
    m_bkColor = MakeColorRef(198, 215, 247);
    m_cardLink->setText(QStringLiteral("我的名片"));
    ReadPortraitOffsets();
    m_searchLink->setText(GbkToQString(RecordText(g_ClientSettings.szSearchLabel)));
    for (CHoverLabel* link : {m_searchLink, m_cardLink, m_forumLink, m_spaceLink}) {
        // Styling and fitting come after the texts are set, because FitLink takes the size hint of
        // the label as it is then.
        StyleLink(*link);
        FitLink(*link);
    }
    m_searchLink->SetAltColor(m_bkColor);
    m_initialised = true;
    // One more pixel above and below: the area grows from 20 to 22 pixels high, starting at y 17.
    m_cardArea.adjust(0, -1, 0, 1);
    // With this option off no portrait window is created and the host is not asked for its
    // portraits; everything above still applies.
    if (!g_ClientSettings.bCardOptionA)
        return;
    if (m_host) {
        m_portraitWnd.SetManager(m_host->PortraitManager());
        m_portraitWnd.SetLoginUid(m_host->LoginUid());
        // The listener holds a plain pointer, so the host must not be replaced after this. m_host
        // is declared before m_portraitWnd and is therefore destroyed after it.
        IHeadPanelHost* host = m_host.get();
        m_portraitWnd.SetOwnPortraitListener([host] { host->OwnPortraitChanged(); });
    }
    m_portraitWnd.Create(kPortraitId, this, QRect(m_portraitX, m_portraitY, kPortraitSize, kPortraitSize));
}

void CMainHeadPanel::ReadPortraitOffsets()
{
    m_portraitX = ReadOffset("main_status_bmp_offsetx");
    m_portraitY = ReadOffset("main_status_bmp_offsety");
}

void CMainHeadPanel::FitLink(CHoverLabel& link)
{
    // The fixed rectangles suit a small bitmap font; with the program's font a link grows to its text and the
    // underline below it, around the middle of its rectangle, where its icon is.
    const int underlined = QFontMetrics(link.font()).height() + kUnderlineRoom;
    // Takes the largest of the template size, the size hint and the underlined text. With a font
    // 16 pixels high, a 14 pixel link becomes 20 high, three pixels more on each side, unless its
    // hint is taller.
    QRect fitted(QPoint(), link.size().expandedTo(link.sizeHint()).expandedTo(QSize(0, underlined)));
    fitted.moveCenter(link.geometry().center());
    // Centring would also move a widened link to the left, into the icon drawn 18 pixels before
    // it, so the left edge is put back.
    fitted.moveLeft(link.x());
    link.setGeometry(fitted);
}

void CMainHeadPanel::StyleLink(CHoverLabel& link)
{
    link.SetTextColor(m_textColor);
    link.SetUnderline(true, kUnderline);
    link.SetBkColor(kLinkBackground);
    link.SetUnderlineOnHover(false);
}

void CMainHeadPanel::SetNameText(std::string_view text)
{
    m_name = text;
    InvalidateText();
}

void CMainHeadPanel::SetStateText(std::string_view text)
{
    m_state = text;
    // The portrait follows the global login status and not the text passed in, so that global must
    // be up to date before this call.
    m_portraitWnd.SetStatus(RecordText(g_szLoginStatus));
    if (m_host)
        m_host->OwnStateChanged(GbkToQString(m_state));
    InvalidateText();
}

void CMainHeadPanel::SetSignText()
{
    // Takes no argument: the signature is read from the settings, which must hold the new text
    // already.
    m_sign = RecordText(g_Settings.szSignText);
    InvalidateText();
}

void CMainHeadPanel::SetInfoText(std::string_view text)
{
    setToolTip(GbkToQString(std::string(text)));
}

QString CMainHeadPanel::NameText() const
{
    return GbkToQString(m_name);
}

QString CMainHeadPanel::StateText() const
{
    return GbkToQString(m_state);
}

QString CMainHeadPanel::SignText() const
{
    return GbkToQString(m_sign);
}

QRect CMainHeadPanel::TextRect() const
{
    // The top follows the pressed offset, so painting, repaint requests and hit tests all move
    // together with the line.
    return RectLTRB(kSearchLinkRect.left() - 8, m_textOffsetY, width() - 5, m_textOffsetY + kTextHeight);
}

std::string CMainHeadPanel::FittedLine() const
{
    const QFontMetrics metrics(m_font);
    const MeasureGbk measure = [&metrics](std::string_view gbk) {
        // Measures the decoded text in the font paintEvent draws with; a different font here would
        // let the line be clipped or cut too early.
        return metrics.horizontalAdvance(GbkToQString(gbk));
    };
    return FitHeaderText(measure, TextRect().width(), m_name, m_state, m_sign);
}

QString CMainHeadPanel::LineText() const
{
    return GbkToQString(FittedLine());
}

void CMainHeadPanel::InvalidateText(int extraTop)
{
    update(TextRect().adjusted(0, -extraTop, 0, 0));
}

void CMainHeadPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, ColorRefToQColor(m_bkColor));
    if (m_background.IsLoaded()) {
        const int w = m_background.Width();
        const int h = m_background.Height();
        m_background.DrawStretched(&p, 0, 0, 20, h, 1, 0, 20, h);
        // Only the middle slice stretches with the panel. At a width of 300 it covers 180 pixels
        // from x 20, and the right slice of 100 pixels starts at 200.
        m_background.DrawStretched(&p, 20, 0, r.width() - 120, h, 20, 0, 100, h);
        m_background.DrawStretched(&p, r.right() + 1 - 100, 0, 100, r.height(), w - 101, 0, 100, h);
    }
    p.setFont(m_font);
    p.setPen(ColorRefToQColor(m_hover ? m_hoverColor : m_textColor));
    p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, LineText());
    const QRect s = m_searchLink->geometry();
    const QRect k = m_cardLink->geometry();
    if (!m_searchIcon.isNull())
        p.drawPixmap(QRect(s.left() - 18, s.top() - 2, kIconSize, kIconSize), m_searchIcon);
    if (!m_cardIcon.isNull())
        p.drawPixmap(QRect(k.left() - 18, k.top() - 2, kIconSize, kIconSize), m_cardIcon);
}

void CMainHeadPanel::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = TextRect().contains(event->position().toPoint());
    // Moves inside the same state cause no repaint; only entering or leaving the line does.
    if (over != m_hover) {
        m_hover = over;
        InvalidateText();
    }
    QWidget::mouseMoveEvent(event);
}

void CMainHeadPanel::leaveEvent(QEvent* event)
{
    m_hover = false;
    InvalidateText(1);
    QWidget::leaveEvent(event);
}

void CMainHeadPanel::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (TextRect().contains(pos)) {
        m_pressed = true;
        // Draws the line one pixel lower while it is held down; the release handler puts it back
        // to 1.
        m_textOffsetY = 2;
        InvalidateText();
    } else if (m_cardArea.contains(pos)) {
        m_pressed = true;
    }
}

void CMainHeadPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A release counts only after a press on the line or the card area. The place of letting go
    // decides the action, so a press on the line released over the card area opens the card.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_textOffsetY = 1;
    m_hover = false;
    // The pressed state is cleared before the host is called, so nothing the host opens finds the
    // panel still pressed.
    m_pressed = false;
    InvalidateText(1);
    const QPoint pos = event->position().toPoint();
    if (TextRect().contains(pos)) {
        if (m_host)
            m_host->ShowStatusMenu();
    } else if (m_cardArea.contains(pos)) {
        ShowOwnCard();
    }
}

void CMainHeadPanel::ShowOwnCard()
{
    if (m_host)
        m_host->ShowOwnCard();
}

void CMainHeadPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The fitted line depends on the width, so the whole strip down to the text's lower edge is
    // redrawn; resizes before the setup is done are ignored.
    if (m_initialised)
        update(QRect(0, 0, width(), TextRect().bottom() + 1));
}
