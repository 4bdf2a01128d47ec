/*
 * Builds a complete skinned dialog from generated pictures and checks that caption, background and
 * default button appear where they should. The test first copies the pictures into a temporary
 * program folder, then constructs the dialog, which loads them in its constructor, and finally
 * compares a grab of it with the picture files. That order matters, because the dialog looks for
 * its skins once, while it is being built.
 */
#include "InterfaceColors.h"
#include "MyButton.h"
#include "SkinDialog.h"
#include "SkinIconButton.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A dialog as the program's windows build them: skinned caption, own client background, themed buttons.
class SampleDialog : public CSkinDialog {
public:
    SampleDialog()
        : CSkinDialog(nullptr, kCaption | kSysMenu | kMinimizeBox | kMaximizeBox | kThickFrame)
    {
        setWindowTitle(QStringLiteral("Sample dialog"));
        QPixmap icon(16, 16);
        icon.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the pixmap before
            // the icon is handed on.
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(60, 140, 220));
            p.setPen(QColor(20, 70, 140));
            p.drawEllipse(1, 1, 14, 14);
        }
        SetCaptionIcon(icon);
        // The folder has to be set before LoadCaptionBitmaps, which reads from it.
        SetSkinFolder(QDir(qEnvironmentVariable("VORLAN_HOME")).filePath(QStringLiteral("skins/caption/")));
        LoadCaptionBitmaps();

        auto* layout = new QVBoxLayout(this);
        // The top margin adds the caption's height because the band is painted inside the dialog's
        // own area, and widgets would otherwise cover it.
        layout->setContentsMargins(16, CaptionHeight() + 12, 16, 14);
        auto* text = new QLabel(QStringLiteral("Skinned caption band with minimise, maximise and close\n"
                                               "buttons, and the standard themed push buttons."),
            this);
        layout->addWidget(text);
        auto* tools = new CSkinIconButton(QStringLiteral("Tools"), this);
        tools->SetIconPixmap(icon);
        tools->SetIconSize(16, 16);
        tools->SetIconOffset(4, 4);
        tools->SetCornerSize(5, 5);
        tools->SetFillColor(InterfaceColors::Get(InterfaceColors::kBackground));
        tools->setFixedSize(80, 24);
        layout->addWidget(tools);
        layout->addStretch();
        auto* row = new QHBoxLayout;
        row->addStretch();
        ok = new CThemedButton(QStringLiteral("OK"), this);
        ok->ApplyTemplateStyle(CMyButton::kTypeDefPushButton);
        auto* cancel = new CThemedButton(QStringLiteral("Cancel"), this);
        auto* apply = new CThemedButton(QStringLiteral("Apply"), this);
        apply->setEnabled(false);
        for (CThemedButton* b : {ok, cancel, apply}) {
            b->setFixedSize(75, 23);
            // A focused button would take on the default look and a dotted rectangle, so the
            // buttons refuse focus and only OK shows that ring.
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b);
        }
        layout->addLayout(row);
        resize(380, 190);
    }

    CThemedButton* ok = nullptr;

protected:
    // The background goes first, since it fills the whole dialog and would wipe out the caption
    // the base class paints. The inner block ends this painter before the base class paints on the
    // same widget.
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            p.fillRect(rect(), InterfaceColors::Color(InterfaceColors::kBackground));
        }
        CSkinDialog::paintEvent(event);
    }
};

QString BuildBinFolder()
{
    return QStringLiteral(VOR_BIN_DIR);
}

// Copies the generated skin pictures into the temporary program folder.
bool CopyGeneratedSkins(const QString& home)
{
    const QDir from(BuildBinFolder() + QStringLiteral("/skins/caption"));
    const QStringList names = from.entryList({QStringLiteral("*.bmp")}, QDir::Files);
    // An incomplete set stops the test here, before the dialog is blamed for a missing picture.
    if (names.size() != 13)
        return false;
    QDir().mkpath(home + QStringLiteral("/skins/caption"));
    for (const QString& name : names) {
        // QFile::copy does not overwrite, so this relies on the target folder being empty.
        if (!QFile::copy(from.filePath(name), home + QStringLiteral("/skins/caption/") + name))
            return false;
    }
    return true;
}

TEST(SampleDialog, GeneratedSkinsDressTheDialog)
{
    vortest::TempHome home;
    ASSERT_TRUE(CopyGeneratedSkins(home.path()));
    SampleDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();

    const QImage band(home.file("skins/caption/caption_band.bmp"));
    const QImage close(home.file("skins/caption/close_normal.bmp"));
    ASSERT_EQ(band.size(), QSize(240, 28));
    ASSERT_EQ(close.size(), QSize(16, 16));
    EXPECT_EQ(shot.pixel(200, 20), band.pixel(100, 20));
    // Equal pixels at offset (1, 1) show that the picture sits at the corner of CloseRect.
    EXPECT_EQ(shot.pixel(dialog.CloseRect().topLeft() + QPoint(1, 1)), close.pixel(1, 1));
    // Column 10 lies inside the 16-pixel left margin, where no widget hides the background.
    EXPECT_EQ(QColor(shot.pixel(10, 100)), InterfaceColors::Color(InterfaceColors::kBackground));
    const QPoint okAt = dialog.ok->mapTo(&dialog, QPoint(10, 2));
    EXPECT_EQ(QColor(shot.pixel(okAt)), QColor(206, 231, 255)); // the default button's ring

    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    // The picture is written only when the variable names a folder, so a normal run leaves no file
    // behind.
    if (!out.isEmpty()) {
        EXPECT_TRUE(shot.save(out + QStringLiteral("/skinned-dialog.png")));
    }
}

} // namespace
