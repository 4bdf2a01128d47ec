/*
 * Builds one window holding list, tab, header and picture controls, works them as a user would and
 * then checks picked pixels in a single grab of the whole window. The order matters: skins and
 * picture files are written to a temporary home before the pictures are loaded, the clock exists
 * before the controls, and the clicks and portrait ticks come before the grab. Two environment
 * variables can supply a font and a folder to save the picture in.
 */
#include "BitmapTabBar.h"
#include "DibBitmap.h"
#include "GdiPlusAnimImage.h"
#include "GradientHeaderDialog.h"
#include "IconComboBox.h"
#include "IconListBox.h"
#include "OlePicture.h"
#include "OwnerDrawListBox.h"
#include "PictureStatic.h"
#include "SkinTabBar.h"
#include "SortListCtrl.h"

#include "DrawHelpers.h"
#include "FakeTimerSource.h"
#include "GifWriter.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Pictures held by plain objects, drawn by their owner: an animated portrait, a picture from a file and
// a bitmap kept in memory.
class PictureShelf : public QWidget {
public:
    explicit PictureShelf(QWidget* parent) : QWidget(parent) {}

    CGdiPlusAnimImage portrait;
    COlePicture photo;
    CDibBitmap dib;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        portrait.Draw(&p, QRect(8, 8, 48, 48), true);
        const QSize size = photo.GetSizeInPixels();
        // Render takes the far corner, not a size: a photo of 60 by 44 fills 70 to 130 across and
        // 8 to 52 down.
        photo.Render(&p, 70, 8, 70 + size.width(), 8 + size.height());
        dib.DrawStretched(p, 150, 8, 160, 24);
    }
};

// The skinned dialogs' caption band, 240 by 28.
constexpr unsigned kCaptionBand = 873;

QPixmap Portrait(const QColor& colour)
{
    return uikittest::DrawnIcon(24, colour).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST(ListsGallery, EveryControlInUse)
{
    const QString font = qEnvironmentVariable("VOR_SCREENSHOT_FONT");
    // A font file that cannot be loaded gives -1 and leaves the application font as it is.
    if (!font.isEmpty() && QFontDatabase::addApplicationFont(font) >= 0) {
        QFont app(QFontDatabase::applicationFontFamilies(0).value(0));
        app.setPixelSize(12);
        QApplication::setFont(app);
    }
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
    CFakeTimerSource clock;
    QWidget gallery;
    gallery.setAutoFillBackground(true);
    QPalette back = gallery.palette();
    back.setColor(QPalette::Window, QColor(242, 247, 251));
    gallery.setPalette(back);
    gallery.resize(650, 430);

    // A settings dialog: the category list beside a page with a gradient header and a portrait picker.
    auto* categories = new CIconListBox(&gallery);
    categories->setGeometry(10, 10, 110, 200);
    for (const char* name : {"常用语", "音频设置", "视频设置", "文件传输"})
        categories->AddItem(-1, QString::fromUtf8(name));
    categories->setCurrentRow(1);
    auto* page = new CGradientHeaderDialog(&gallery);
    // A dialog is a window by default; these flags make it a child that shows inside the gallery
    // and in its grab.
    page->setWindowFlags(Qt::Widget);
    page->setGeometry(126, 10, 300, 200);
    page->SetHeaderText(QStringLiteral("音频设置"));
    auto* portraits = new CLargeIconComboBox(page);
    portraits->move(16, 44);
    portraits->resize(70, portraits->height());
    const QColor colours[] = {QColor(70, 150, 230), QColor(240, 150, 40), QColor(90, 180, 90)};
    // Values run from 1 to 3, since 0 is what the combo box reports when nothing is selected; the
    // 2 below picks the orange portrait.
    for (int i = 0; i < 3; ++i)
        portraits->AddIconItem(Portrait(colours[i]), static_cast<quint32>(i + 1));
    portraits->SelectValue(2);
    auto* status = new CPictureStatic(page);
    status->setGeometry(16, 100, 268, 24);
    status->SetBitmap(kCaptionBand);
    status->SetText(QStringLiteral("对方正在输入..."));

    // The chat side list: wrapped rows, one disabled, one selected.
    auto* messages = new COwnerDrawListBox(&gallery);
    messages->setGeometry(436, 10, 200, 200);
    messages->InsertItem(-1, QStringLiteral("张经理: 样品已经寄出"), 0);
    // The two line breaks make three lines; the returned indexes are kept to compare both rows'
    // heights at the end.
    const int wrapped = messages->InsertItem(-1, QStringLiteral("面料样品\n报价单\n交货日期"), 0);
    const int single = messages->InsertItem(-1, QStringLiteral("离线文件"), 0);
    messages->SetItemRecord(single, 0, 0, 0, COwnerDrawListBox::kDisabled, COwnerDrawListBox::kMaskFlags);
    messages->InsertItem(-1, QStringLiteral("报价单.xls"), 0);
    messages->setCurrentRow(3);

    // Search results sorted by amount, the tab bars and the picture holders.
    auto* results = new CSortListCtrl(&gallery);
    results->setGeometry(10, 220, 300, 200);
    results->SetColumns(QStringLiteral("公司,110;数量,70;日期,100"));
    // Sorted as text, 100 would come first; as numbers 7 does, which the click on the header
    // checks later.
    const char* rows[][3] = {{"华纺服饰", "12", "05-03-2008"}, {"南岸制衣", "9.5", "20-12-2007"},
        {"北辰面料", "100", "01-01-2009"}, {"东方纽扣", "7", "14-07-2008"}};
    for (const auto& row : rows)
        results->AddRow(results->RowCount(),
            {QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
    auto* tabs = new CBitmapTabBar;
    tabs->Create(&gallery, QRect(320, 220, 320, 20), 0, 0);
    tabs->AddItem("\xBA\xC3\xD3\xD1");         // GBK "好友"
    tabs->AddItem("\xD7\xEE\xBD\xFC\xC1\xAA\xCF\xB5"); // GBK "最近联系"
    auto* skinTabs = new CSkinTabBar;
    skinTabs->Create(&gallery, QRect(320, 250, 320, 30), 0, 0);
    for (const char* text : {"a", "b", "c"})
        skinTabs->AddItem(text);
    auto* shelf = new PictureShelf(&gallery);
    shelf->setGeometry(320, 290, 320, 130);

    QFile gif(home.file("portrait.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(vortest::MakeGif(8, 8, {0x3C8CE6, 0xF09628, 0x5AB45A, 0xFFFFFF},
        {vortest::SolidGifFrame(8, 8, 0, 10), vortest::SolidGifFrame(8, 8, 1, 10)}));
    // Closing writes out what is still buffered, so Load finds the whole file.
    gif.close();
    // Loaded by its bare name, which has to be found in the temporary home the file was written
    // to.
    ASSERT_TRUE(shelf->portrait.Load(QStringLiteral("portrait.gif")));
    QImage photo(60, 44, QImage::Format_RGB32);
    photo.fill(QColor(200, 220, 240));
    // The unnamed painter ends with this statement, so it has let go of the image before
    // photo.save.
    QPainter(&photo).fillRect(QRect(10, 10, 40, 24), QColor(230, 120, 60));
    ASSERT_TRUE(photo.save(home.file("photo.png")));
    ASSERT_TRUE(shelf->photo.LoadFromFile(home.file("photo.png")));
    ASSERT_TRUE(shelf->dib.Load(kCaptionBand));

    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));

    // The user sorts the results by amount and switches both tab bars.
    QHeaderView* header = results->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    EXPECT_EQ(results->topLevelItem(0)->text(1), QStringLiteral("7"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(250, 10));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    // Three equal tabs of 320 / 3 pixels would put x = 100 in the first one, so the tabs must be
    // narrower than that for the second to be hit.
    QTest::mouseClick(skinTabs, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(skinTabs->GetCurSel(), 1);
    // The portrait plays on its owner's timer.
    clock.Advance(60);
    shelf->portrait.Tick(shelf);
    // Brings the clock to 180 milliseconds, by which time the second of the two frames must be
    // active.
    clock.Advance(120);
    shelf->portrait.Tick(shelf);
    EXPECT_EQ(shelf->portrait.FrameImage()->ActiveFrame(), 1u);

    const QImage shot = gallery.grab().toImage();
    // Turns a control's own coordinates into window coordinates, because the grab covers the whole
    // gallery.
    auto at = [&shot](QWidget* w, int x, int y) { return QColor(shot.pixel(w->mapTo(w->window(), QPoint(x, y)))); };

    // The page's band: its first stripe nearly white, its last the light blue's last band colour.
    EXPECT_EQ(at(page, 150, 1), ColorRefToQColor(GradientBandColor(CGradientHeaderDialog::kBandTop,
                                    CGradientHeaderDialog::kBandBottom, 2)));
    EXPECT_EQ(at(page, 290, 30), ColorRefToQColor(GradientBandColor(CGradientHeaderDialog::kBandTop,
                                     CGradientHeaderDialog::kBandBottom, 63)));
    // The three-line row is three single lines high, plus 4.
    const int line = messages->visualItemRect(messages->item(single)).height() - 4;
    EXPECT_EQ(messages->visualItemRect(messages->item(wrapped)).height(), 3 * line + 4);
    // 22 + 11 is the middle of the second row, the selected one, at 22 pixels a row; x = 2 lies
    // left of the centred text.
    EXPECT_EQ(at(categories, 2, 22 + 11), ColorRefToQColor(CIconListBox::m_clrSelectedBack));
    // F09628 is the second colour of the GIF's palette, so the second frame is the one painted.
    EXPECT_EQ(at(shelf, 30, 30), QColor(0xF0, 0x96, 0x28));
    // The photo starts at 70, 8, so this is its point 30, 17, inside the orange rectangle.
    EXPECT_EQ(at(shelf, 100, 25), QColor(230, 120, 60));

    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        // The folder has to exist already, as save does not create it and the check would fail.
        EXPECT_TRUE(shot.save(out + QStringLiteral("/toolkit-lists.png")));
    }
}

} // namespace
