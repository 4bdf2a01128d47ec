/*
 * Shows a box for search words with a button beside it and opens the search in the user's web
 * browser. The button and the Enter key both lead to Search, which takes the words, builds the
 * address from the configured sites and keeps new words in the box's list. While the box is empty
 * and unfocused a grey hint stands in it; the event filter on its line edit puts the hint in and
 * takes it out.
 */
#include "ChatWebSearchBar.h"

#include "BitmapRgnButton.h"
#include "GbkText.h"
#include "SkinComboBox.h"
#include "WebSites.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>

namespace {

constexpr UINT kSearchPicture = 746;
constexpr UINT kSearchDownPicture = 747;
constexpr int kButtonWidth = 17;
constexpr int kButtonHeight = 20;

} // namespace

CChatWebSearchBar::CChatWebSearchBar(QWidget* parent)
    : QWidget(parent),
      m_button(new CBitmapRgnButton(this)),
      m_words(new CSkinComboBox(this)),
      m_hint(QStringLiteral("请输入要搜索的关键字 ..."))
{
    setObjectName(QStringLiteral("chatWebSearchBar"));
    m_words->setObjectName(QStringLiteral("searchWords"));
    // Must come before the line edit is used: a combo box that is not editable has none.
    m_words->setEditable(true);
    // Enter would otherwise add entries by itself; Search decides what is kept.
    m_words->setInsertPolicy(QComboBox::NoInsert);
    // The box is as high as the bar and its button; the layout keeps that height.
    m_words->setGeometry(2, 0, 100, kButtonHeight);
    m_words->lineEdit()->installEventFilter(this);
    m_button->setObjectName(QStringLiteral("searchButton"));
    m_button->LoadBitmaps(kSearchPicture, kSearchPicture, kSearchDownPicture, kSearchPicture, 0);
    m_button->SetTooltipText(ReadWebSites().searchName);
    connect(m_button, &QAbstractButton::clicked, this, &CChatWebSearchBar::Search);
    ShowHint();
    m_ready = true;
    LayOut();
}

bool CChatWebSearchBar::ShowsHint() const
{
    // The hint is known by its text alone, so the same words typed by the user also count as no
    // words.
    return m_words->currentText() == m_hint;
}

void CChatWebSearchBar::ShowHint()
{
    m_words->setEditText(m_hint);
    QPalette grey = m_words->lineEdit()->palette();
    grey.setColor(QPalette::Text, Qt::gray);
    m_words->lineEdit()->setPalette(grey);
}

QByteArray CChatWebSearchBar::SearchAddress(const QByteArray& words)
{
    const WebSites sites = ReadWebSites();
    // Without words the search site's home page is opened.
    if (words.isEmpty())
        return QByteArray::fromStdString(QStringToGbk(sites.searchHome));
    return QByteArray::fromStdString(QStringToGbk(sites.searchAddress)) + EncodeSearchWords(words.constData());
}

void CChatWebSearchBar::Search()
{
    // The hint must never be searched for, so it becomes an empty string.
    QString words = ShowsHint() ? QString() : m_words->currentText();
    // Only leading spaces go: "  abc " becomes "abc ", and spaces alone become empty.
    while (words.startsWith(QLatin1Char(' ')))
        words.remove(0, 1);
    const QByteArray address = SearchAddress(QByteArray::fromStdString(QStringToGbk(words)));
    // The words travel percent-encoded inside the address; nothing goes through a shell.
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The address comes from settings, so other schemes, such as file, are stopped before the
    // desktop would open them.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning("the search address is not a web address: %s", address.constData());
        return;
    }
    QDesktopServices::openUrl(url);
    if (words.isEmpty())
        return;
    for (int i = 0; i < m_words->count(); ++i) {
        // Words that begin an entry are not added: with "qt widgets" listed, "qt" is skipped,
        // while "qt widgets" still joins a list holding just "qt".
        if (m_words->itemText(i).startsWith(words))
            return;
    }
    m_words->addItem(words);
}

bool CChatWebSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_words->lineEdit())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (ShowsHint()) {
            m_words->setEditText(QString());
            // A default palette ends the grey of the hint, so typed words appear in the normal
            // colour.
            m_words->lineEdit()->setPalette(QPalette());
        }
        break;
    case QEvent::FocusOut:
        if (m_words->currentText().isEmpty())
            ShowHint();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            // Returning true keeps the key from the line edit and the combo box.
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Typed words are dropped. The hint is already in place when the focus leaves, so the
            // FocusOut case finds text and does nothing.
            ShowHint();
            m_button->setFocus();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CChatWebSearchBar::LayOut()
{
    // A resize before the constructor is done is ignored; the constructor calls LayOut itself at
    // its end.
    if (!m_ready)
        return;
    // At a width of 200 the button starts at 183, and the box, 179 wide from 2, covers columns 2
    // to 180.
    const int buttonLeft = width() - kButtonWidth;
    m_button->setGeometry(buttonLeft, 0, kButtonWidth, kButtonHeight);
    const QRect box = m_words->geometry();
    // The box ends 2 pixels before the button.
    m_words->setGeometry(2, box.top(), width() - 21, box.height());
}

void CChatWebSearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void CChatWebSearchBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}
