/*
 * Checks the skin painter by single pixels and hit positions, and ends with one test on a real
 * main window. Owner supplies the client rectangle and the panel top and collects the tips that
 * the painter hands back. Pictures are written into a temporary home before the painter is
 * constructed, because the bottom bar is already expected to be loaded before Init. The expected
 * coordinates follow from a 300 by 400 client with the panel top at 50.
 */
#include "ClientSettings.h"
#include "InterfaceColors.h"
#include "MainSkinPainter.h"
#include "MainWindowTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

class Owner : public IMainSkinOwner {
public:
    QRect SkinClientRect() const override { return client; }
    int SkinPanelTop() const override { return top; }
    void AddSpotTip(const QString& text, const QRect& rect) override { tips.emplace_back(rect, text); }

    QRect client{0, 0, 300, 400};
    int top = 50;
    std::vector<std::pair<QRect, QString>> tips;
};

// A picture in three colour bands: left part, middle, right part.
void WriteBands(const QString& path, int width, int height, int left, int right)
{
    // With 210 columns, 15 left and 120 right, red covers 0 to 14, green 15 to 89 and blue 90 to
    // 209.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < left; ++x)
            image.setPixelColor(x, y, Qt::red);
        for (int x = width - right; x < width; ++x)
            image.setPixelColor(x, y, Qt::blue);
    }
    QDir().mkpath(QFileInfo(path).path());
    // BMP keeps the colours exact, which the pixel comparisons need. A failed assertion leaves
    // this helper but not the calling test.
    ASSERT_TRUE(image.save(path, "BMP"));
}

QImage Painted(CMainSkinPainter& painter, const QRect& client)
{
    QImage image(client.size(), QImage::Format_RGB32);
    // Black differs from the colours the tests look for, so a spot the painter left out shows up.
    image.fill(Qt::black);
    QPainter p(&image);
    painter.Paint(p);
    return image;
}

class MainSkinPainterTest : public ::testing::Test {
protected:
    // The colours are shared between tests, so each one starts from the defaults.
    void SetUp() override { InterfaceColors::ResetDefaults(); }

    vortest::TempHome m_home;
    Owner owner;
};

} // namespace

TEST_F(MainSkinPainterTest, EntriesAreHitWhereTheyLie)
{
    CMainSkinPainter painter;
    // Before Init there is no owner to ask for positions, and the answer is a plain miss.
    EXPECT_EQ(painter.HitTest(5, 60), -1);
    painter.Init(&owner, 2);
    painter.AddEntry(QStringLiteral("skins/main/none.bmp"), QStringLiteral("one"));
    painter.AddEntry(QStringLiteral("skins/main/none.bmp"), QStringLiteral("two"));
    // The strip was set up for two entries, so the third is dropped and leaves no tip either.
    painter.AddEntry(QStringLiteral("skins/main/none.bmp"), QStringLiteral("three"));
    EXPECT_EQ(painter.EntryCount(), 2);
    ASSERT_EQ(owner.tips.size(), 2u);
    // Entries are 35 wide and 40 high, stacked from the panel top: the second starts at 50 + 40 =
    // 90 and ends at 129, as QRect corners are inclusive.
    EXPECT_EQ(owner.tips[1].first, QRect(QPoint(0, 90), QPoint(34, 129)));

    struct Case {
        int x, y, hit;
    };
    // Probes both sides of the edges: x 34 is inside and 35 outside, y 89 belongs to the first
    // entry, 90 to the second, and 49 and 130 to none.
    for (const Case& c : {Case{0, 50, 0}, Case{34, 89, 0}, Case{35, 60, -1}, Case{10, 90, 1}, Case{10, 129, 1},
                          Case{10, 130, -1}, Case{10, 49, -1}})
        EXPECT_EQ(painter.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // A click on the current entry changes nothing; a click on another makes it current.
    EXPECT_EQ(painter.HitTestOther(10, 60), -1);
    EXPECT_EQ(painter.HitTestOther(10, 100), 1);
    EXPECT_EQ(painter.CurrentEntry(), 1);
    EXPECT_EQ(painter.HitTestOther(10, 100), -1);
    // The result -1 stands for a miss as well as for the current entry.
    EXPECT_EQ(painter.HitTestOther(100, 100), -1);
}

TEST_F(MainSkinPainterTest, PaintsBackgroundPanelEntryAndTheBottomBarInThreeSlices)
{
    WriteBands(m_home.file(kBottomBarPicture), 210, 60, 15, 120);
    QImage entry(35, 57, QImage::Format_RGB32);
    entry.fill(Qt::yellow);
    ASSERT_TRUE(entry.save(m_home.file(kFriendsEntryPicture), "BMP"));

    CMainSkinPainter painter;
    ASSERT_TRUE(painter.BottomBarLoaded());
    painter.Init(&owner, 1);
    painter.AddEntry(QString::fromLatin1(kFriendsEntryPicture), QStringLiteral("好友"));
    const QImage image = Painted(painter, owner.client);

    const QColor background = InterfaceColors::Color(InterfaceColors::kBackground);
    const QColor frame = InterfaceColors::Color(InterfaceColors::kFrame);
    EXPECT_EQ(image.pixelColor(200, 20), background);
    EXPECT_EQ(image.pixelColor(150, 200), QColor(Qt::white));
    // Column 35 is the first one right of the entry strip, which covers 0 to 34.
    EXPECT_EQ(image.pixelColor(35, 200), frame);
    EXPECT_EQ(image.pixelColor(150, 50), frame);
    EXPECT_EQ(image.pixelColor(296, 200), frame);
    EXPECT_EQ(image.pixelColor(298, 200), background);
    EXPECT_EQ(image.pixelColor(10, 70), QColor(Qt::yellow));
    // Fixed left end, stretched middle, fixed right end, over the bottom 60 pixels.
    EXPECT_EQ(image.pixelColor(5, 370), QColor(Qt::red));
    // The bar covers rows 340 to 399. Its ends keep their widths, 0 to 14 and 180 to 299, and the
    // 75 green columns stretch over the 165 between. Unstretched, column 100 would already be
    // blue.
    EXPECT_EQ(image.pixelColor(100, 341), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(170, 399), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(185, 370), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(299, 370), QColor(Qt::blue));
}

TEST_F(MainSkinPainterTest, WithoutTheBottomBarTheBottomKeepsTheBackground)
{
    CMainSkinPainter painter;
    EXPECT_FALSE(painter.BottomBarLoaded());
    painter.Init(&owner, 1);
    const QImage image = Painted(painter, owner.client);
    const QColor background = InterfaceColors::Color(InterfaceColors::kBackground);
    // The panel does not grow into the free space: row 370 shows the background, while row 200 is
    // still white panel.
    EXPECT_EQ(image.pixelColor(150, 370), background);
    EXPECT_EQ(image.pixelColor(150, 200), QColor(Qt::white));
}

class MainWindowBackdropTest : public shelltest::MainWindowTest {};

TEST_F(MainWindowBackdropTest, TheStripEntryCarriesItsTip)
{
    // Starts above one, so that the check below proves that making the window lowered it.
    g_ClientSettings.nStripCapacity = 3;
    CMainDlg& main = MakeWindow();
    EXPECT_EQ(g_ClientSettings.nStripCapacity, 1) << "the login panel made the strip hold one entry";
    const int top = main.SkinPanelTop();
    // x 10 lies in the entry strip and x 100 beyond it, where the tip is empty.
    EXPECT_EQ(main.SpotTipAt(QPoint(10, top + 5)), QStringLiteral("好友"));
    EXPECT_TRUE(main.SpotTipAt(QPoint(100, top + 5)).isEmpty());
}
