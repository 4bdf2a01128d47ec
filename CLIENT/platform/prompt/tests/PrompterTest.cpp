#include "ScriptedPrompter.h"
#include "WidgetPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ScriptedPrompter, AnswersFromItsQueuesAndCancelsWhenNoneIsLeft)
{
    ASSERT_NE(dynamic_cast<CWidgetPrompter*>(&Prompter()), nullptr);
    {
        CScriptedPrompter prompter;
        EXPECT_EQ(&Prompter(), &prompter);
        prompter.AnswerMessageBox(IDYES);
        prompter.AnswerFile("/tmp/a.srb");
        PromptFont chosen{ QFont("Serif", 12), QColor(255, 0, 0) };
        prompter.AnswerFont(chosen);

        EXPECT_EQ(Prompter().MessageBox(nullptr, "sure?", "Vorlan", MB_YESNO | MB_ICONQUESTION), IDYES);
        EXPECT_EQ(Prompter().GetSaveFileName(nullptr, "save", "nick.srb", "(*.srb)"), "/tmp/a.srb");
        PromptFont font{ QFont("Sans", 9), QColor(0, 0, 0) };
        EXPECT_TRUE(Prompter().ChooseFont(nullptr, font));
        EXPECT_EQ(font.color, QColor(255, 0, 0));

        struct Case {
            UINT type;
            int want;
        };
        for (const Case c : { Case{ MB_OK, IDOK }, Case{ MB_OKCANCEL, IDCANCEL }, Case{ MB_YESNO, IDNO },
                              Case{ MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL } })
            EXPECT_EQ(Prompter().MessageBox(nullptr, "t", "c", c.type), c.want) << c.type;
        EXPECT_EQ(Prompter().GetOpenFileName(nullptr, "open", "/tmp", ""), "");
        EXPECT_FALSE(Prompter().ChooseFont(nullptr, font));

        ASSERT_EQ(prompter.Questions().size(), 9u);
        EXPECT_EQ(prompter.Questions()[0].kind, "MessageBox");
        EXPECT_EQ(prompter.Questions()[0].text, "sure?");
        EXPECT_EQ(prompter.Questions()[0].type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(prompter.Questions()[1].kind, "Save");
        EXPECT_EQ(prompter.Questions()[1].text, "nick.srb");
    }
    EXPECT_NE(dynamic_cast<CWidgetPrompter*>(&Prompter()), nullptr);
}

// Runs act on the modal widget as soon as it shows.
void WhenModalShows(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

TEST(WidgetPrompter, MessageBoxButtonsMapToTheirAnswers)
{
    struct Case {
        UINT type;
        const char* press; // text of the button to press, nullptr for Escape
        QStringList buttons;
        QString defaultButton;
        QMessageBox::Icon icon;
        int want;
    };
    const Case cases[] = {
        { MB_OK, "确定", { "确定" }, "确定", QMessageBox::NoIcon, IDOK },
        { MB_OK | MB_ICONINFORMATION, nullptr, { "确定" }, "确定", QMessageBox::Information, IDOK },
        { MB_OKCANCEL | MB_ICONERROR, "取消", { "确定", "取消" }, "确定", QMessageBox::Critical, IDCANCEL },
        { MB_OKCANCEL, nullptr, { "确定", "取消" }, "确定", QMessageBox::NoIcon, IDCANCEL },
        { MB_YESNO | MB_ICONQUESTION, "是(&Y)", { "是(&Y)", "否(&N)" }, "是(&Y)", QMessageBox::Question, IDYES },
        { MB_YESNO | MB_DEFBUTTON2, "否(&N)", { "是(&Y)", "否(&N)" }, "否(&N)", QMessageBox::NoIcon, IDNO },
        { MB_YESNOCANCEL | MB_ICONWARNING, "取消", { "是(&Y)", "否(&N)", "取消" }, "是(&Y)", QMessageBox::Warning, IDCANCEL },
    };
    CWidgetPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QStringList seen;
        QString seenDefault;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        WhenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                seen << b->text();
            seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
            seenIcon = box->icon();
            if (!c.press) {
                box->reject();
                return;
            }
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == QString::fromUtf8(c.press))
                    b->click();
            }
        });
        EXPECT_EQ(prompter.MessageBox(nullptr, "text", "Vorlan", c.type), c.want);
        EXPECT_EQ(seen.size(), c.buttons.size());
        for (const QString& b : c.buttons)
            EXPECT_TRUE(seen.contains(b)) << b.toStdString();
        EXPECT_EQ(seenDefault, c.defaultButton);
        EXPECT_EQ(seenIcon, c.icon);
    }
}

// Checks that the dialog shows every detail of the one file in its folder whole, then chooses that file
// as a user does, by its name.
void CheckDetailsAndChoose(QFileDialog* dialog, const QString& path, bool& looked)
{
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    view->show();
    // The folder's entries come from a thread of the dialog's model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }, 5000));
    QTest::qWait(50);
    const QHeaderView* header = view->header();
    for (int column = 1; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
                << column;
    }
    EXPECT_GE(dialog->width(), 760);
    looked = true;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(dialog)->accept();
}

// A folder's details show whole: a size of tens of megabytes, its kind and date take the width they need
// beside a Chinese name; the file chosen is the one given back, and a cancel gives nothing.
TEST(WidgetPrompter, FileDialogShowsEveryDetailWholeAndGivesTheChosenPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QString::fromUtf8("演示文件"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QString::fromUtf8("/秋冬款 样衣视频.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "1,024.00 KiB" in the dialog's longest way of writing a size.
    ASSERT_TRUE(file.resize(1048575));
    file.close();

    // A file dialog leaves its columns' widths behind when it goes, and the next one takes them up: here a
    // size column narrower than any size.
    {
        QFileDialog earlier(nullptr, "earlier", folder);
        earlier.show();
        auto* view = earlier.findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        view->header()->resizeSection(1, 10);
    }

    CWidgetPrompter prompter;
    bool looked = false;
    WhenModalShows([&](QWidget* w) {
        CheckDetailsAndChoose(qobject_cast<QFileDialog*>(w), path, looked);
        // A check that failed above left the dialog open, which would wait for ever.
        if (w && w->isVisible())
            static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(prompter.GetOpenFileName(nullptr, "open", folder, ""), path);
    EXPECT_TRUE(looked);

    WhenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompter.GetSaveFileName(nullptr, "save", path, ""), "");
}

TEST(WidgetPrompter, FontChooserKeepsTheFontWhenCancelled)
{
    CWidgetPrompter prompter;
    PromptFont font{ QFont("Sans", 9), QColor(1, 2, 3) };
    WhenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(prompter.ChooseFont(nullptr, font));
    EXPECT_EQ(font.color, QColor(1, 2, 3));

    WhenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    EXPECT_TRUE(prompter.ChooseFont(nullptr, font));
    EXPECT_EQ(font.color, QColor(1, 2, 3));
}

} // namespace
