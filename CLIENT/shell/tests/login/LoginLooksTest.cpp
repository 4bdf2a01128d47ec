#include "LoginDlg.h"
#include "LoginStatusDlg.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <set>

using namespace shelltest;

namespace {

// A code point no font has a glyph for: what a missing glyph looks like.
constexpr char32_t kNoGlyph = 0x0378;

QImage DrawnAlone(const QFont& font, char32_t c)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(&c, 1));
    return image;
}

// The characters of text outside ASCII that draw as the empty box of a missing glyph.
QString BoxedCharacters(const QFont& font, const QString& text)
{
    const QImage box = DrawnAlone(font, kNoGlyph);
    QString boxed;
    for (const char32_t c : text.toUcs4()) {
        if (c > 0x7F && DrawnAlone(font, c) == box)
            boxed += QString::fromUcs4(&c, 1);
    }
    return boxed;
}

// Left and right ends of the dark pixels inside rect; (-1, -1) when there are none.
std::pair<int, int> InkSpan(const QImage& image, const QRect& rect)
{
    int left = -1;
    int right = -1;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 110) {
                left = left < 0 ? x : left;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

class LoginLooksTest : public MainWindowTest {
protected:
    CLoginDlg& Panel() { return *dlg().LoginPanel(); }
    CLoginStatusDlg& Status() { return *Panel().StatusPanel(); }
};

} // namespace

TEST_F(LoginLooksTest, PanelTextsShowInChineseAndTheLoginButtonCarriesItsMnemonic)
{
    vortest::Fixture server("main_server.py", {"--nak"});
    ASSERT_TRUE(server.started());
    CMainDlg& main = MakeWindow();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    CLoginDlg& panel = Panel();

    std::vector<QWidget*> texts;
    for (QLabel* label : panel.findChildren<QLabel*>())
        texts.push_back(label);
    for (QCheckBox* box : panel.findChildren<QCheckBox*>())
        texts.push_back(box);
    texts.push_back(panel.m_loginButton);
    for (QWidget* widget : texts) {
        const QString text = widget->property("text").toString();
        EXPECT_EQ(BoxedCharacters(widget->font(), text).toStdString(), "") << text.toStdString();
    }

    // The links keep their underline: each is as tall as a line of its font.
    for (CLinkLabel* link : panel.findChildren<CLinkLabel*>())
        EXPECT_GE(link->height(), QFontMetrics(link->font()).height()) << link->text().toStdString();

    // "登录(&S)" reads 登录(S): the ampersand is not drawn, and Alt+S presses the button.
    CThemedButton* button = panel.m_loginButton;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "登录(S)");
    const QImage face = button->grab().toImage();
    const auto [left, right] = InkSpan(face, face.rect().adjusted(4, 4, -4, -4));
    ASSERT_GE(left, 0);
    const QFontMetrics fm(button->font());
    const int drawn = right - left + 1;
    EXPECT_LT(std::abs(drawn - fm.horizontalAdvance(QStringLiteral("登录(S)"))),
              std::abs(drawn - fm.horizontalAdvance(QStringLiteral("登录(&S)"))))
        << "ink " << drawn << " pixels wide";

    LoginPorts(server.port(), DeadPort());
    panel.m_uidList->setEditText(QStringLiteral("10001"));
    panel.m_passwordEdit->setText(QStringLiteral("secret"));
    QTest::keyClick(panel.m_passwordEdit, Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));

    // The failure text in the status panel: real glyphs, and all of it inside its control.
    QLabel* failure = Status().m_text;
    EXPECT_EQ(failure->text(), CLoginStatusDlg::RefusalText(-1));
    EXPECT_EQ(BoxedCharacters(failure->font(), failure->text()).toStdString(), "");
    const QRect needed = QFontMetrics(failure->font())
                             .boundingRect(failure->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap,
                                 failure->text());
    EXPECT_TRUE(failure->contentsRect().contains(needed))
        << "needs " << needed.width() << "x" << needed.height() << ", has " << failure->width() << "x"
        << failure->height();
    EXPECT_TRUE(Status().rect().contains(failure->geometry()));
    EXPECT_GT(Status().m_backButton->y(), failure->geometry().bottom());
    const QImage shot = failure->grab().toImage();
    const auto [inkLeft, inkRight] = InkSpan(shot, shot.rect());
    EXPECT_GT(inkLeft, 0) << "nothing touches the left edge";
    EXPECT_LT(inkRight, shot.width() - 1) << "nothing touches the right edge";
}
