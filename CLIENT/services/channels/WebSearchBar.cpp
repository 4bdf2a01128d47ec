/*
 * Draws and runs a one-line search strip of a keyword edit, a list of kinds and a button.
 * Construction fills the list, restores the user's stored choice and places the children. The
 * button and the Enter key, caught by an event filter on the edit, both lead to the search, which
 * turns the row's number and the keyword into an address for the browser. The hint is ordinary
 * text in the edit, so focus changes and the search compare against it. The chosen row is written
 * back on destruction.
 */
#include "WebSearchBar.h"

#include "AppFolder.h"
#include "BitmapRgnButton.h"
#include "DesktopServices.h"
#include "GbkText.h"
#include "PrivateProfile.h"
#include "SkinComboBox.h"
#include "SkinEdit.h"
#include "UserSettings.h"
#include "WebSites.h"

#include <QKeyEvent>
#include <QPainter>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kSelectionKey[] = "search_bar_current_select";
constexpr char kSection[] = "WebSearchBar";
constexpr std::array<const char*, 3> kDefaultKinds = {"企业", "产品", "供求"};
constexpr QColor kBorder(133, 162, 188);
constexpr QColor kLight(242, 247, 251);

} // namespace

CWebSearchBar::CWebSearchBar(std::uint32_t loginUid, QWidget* parent)
    : QWidget(parent),
      m_loginUid(loginUid),
      m_keyword(new CSkinEdit(this)),
      m_kinds(new CSkinComboBox(this)),
      m_button(new CBitmapRgnButton(this)),
      m_hint(QStringLiteral("请输入关键字"))
{
    setObjectName(QStringLiteral("webSearchBar"));
    m_keyword->setMaxLength(kMaxKeyword);
    m_keyword->setFrame(false);
    m_keyword->setText(m_hint);
    m_keyword->installEventFilter(this);
    m_button->setObjectName(QStringLiteral("searchButton"));
    m_button->LoadBitmapFiles(QStringLiteral("skins/main/search_normal.bmp"), QStringLiteral("skins/main/search_click.bmp"),
                              QStringLiteral("skins/main/search_hover.bmp"), QStringLiteral("skins/main/search_normal.bmp"),
                              QString());
    connect(m_button, &QAbstractButton::clicked, this, &CWebSearchBar::Search);
    LoadKinds();
    LayOut();
}

// The child widgets are deleted by QWidget's destructor, which runs after this body, so the list
// can still be read here. Without a user or a selected row the stored choice stays as it was.
CWebSearchBar::~CWebSearchBar()
{
    if (m_loginUid == 0 || m_kinds->currentIndex() < 0)
        return;
    SetTextParam(m_loginUid, kSelectionKey, std::to_string(m_kinds->currentIndex()).c_str());
}

void CWebSearchBar::LoadKinds()
{
    const std::string file = GetAppPath("VorlanConfig.ini");
    const int count = static_cast<int>(
        GetPrivateProfileInt(kSection, "itemcount", static_cast<int>(kDefaultKinds.size()), file.c_str()));
    for (int i = 0; i < count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "item%d", i);
        // The built-in names are UTF-8 in the source, so they are converted to GBK to go through
        // the same GbkToQString call as names from the file. An index past the built-in names
        // falls back to an empty text, yet still gets a row.
        const std::string fallback =
            i < static_cast<int>(kDefaultKinds.size()) ? Utf8ToGbk(kDefaultKinds[static_cast<std::size_t>(i)]) : "";
        char kind[8] = {};
        GetPrivateProfileString(kSection, key, fallback.c_str(), kind, sizeof kind, file.c_str());
        m_kinds->addItem(GbkToQString(kind), i);
    }
    if (m_kinds->count() > 0)
        m_kinds->setCurrentIndex(0);
    char stored[16] = {};
    if (m_loginUid == 0 || !GetTextParam(m_loginUid, kSelectionKey, stored, sizeof stored) || !stored[0])
        return;
    char* end = nullptr;
    const long chosen = std::strtol(stored, &end, 10);
    // The whole text must be a number that names an existing row: with three kinds "2" selects the
    // last, while "3" or "2x" leaves the first row selected.
    if (*end == '\0' && chosen >= 0 && chosen < m_kinds->count())
        m_kinds->setCurrentIndex(static_cast<int>(chosen));
}

bool CWebSearchBar::ShowsHint() const
{
    return m_keyword->text() == m_hint;
}

void CWebSearchBar::Search()
{
    const QString keyword = m_keyword->text().left(199);
    if (keyword.isEmpty() || keyword == m_hint || m_kinds->currentIndex() < 0)
        return;
    char address[512] = {};
    char title[32] = {};
    // The item data is the index LoadKinds gave the row, which is the N of its "itemN" key.
    if (!BuildTradeSearchUrl(m_kinds->currentData().toInt(), address, sizeof address, title, sizeof title,
                             QStringToGbk(keyword).c_str()))
        return;
    OpenUrlInBrowser(address);
}

bool CWebSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_keyword)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn && ShowsHint())
        m_keyword->clear();
    else if (event->type() == QEvent::FocusOut && m_keyword->text().isEmpty())
        m_keyword->setText(m_hint);
    else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            // Returning true ends the event here, so neither the edit nor a parent widget sees the
            // key; Escape below is swallowed the same way. Focus events are passed on after the
            // hint has been changed.
            return true;
        }
        if (key == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CWebSearchBar::LayOut()
{
    const QRect client = rect();
    // QRect::right() is the last column inside, hence the + 1. In a bar 300 wide the button starts
    // at 258, the list at 207, and the keyword runs from 4 for 200 columns, ending at 203.
    m_button->setGeometry(client.right() + 1 - 42, client.top() + 3, 40, 20);
    m_kinds->setGeometry(client.right() + 1 - 93, client.top() + 3, 50, 20);
    const int left = client.left() + 4;
    m_keyword->setGeometry(left, client.top() + 6, client.right() + 1 - 96 - left, 16);
}

void CWebSearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void CWebSearchBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, Qt::white);
    p.setPen(kBorder);
    // Only the left and bottom sides of this frame fall inside the bar.
    p.drawRect(QRect(QPoint(client.left(), client.top() - 2), QPoint(client.right() + 3, client.bottom())));
    // Three rows above the edit and one below make its 16 rows a 20-row box, level with the list
    // and the button.
    const QRect edit = m_keyword->geometry().adjusted(-1, -3, 1, 1);
    p.fillRect(edit, kLight);
    p.drawRect(edit.adjusted(0, 0, -1, -1));
}
