#pragma once

#include "FixtureLog.h"
#include "GroupTestSupport.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QTest>

namespace grouptest {

// Pictures for the documentation, written when VOR_SCREENSHOT_DIR names a folder.
inline void SaveDialogShot(QWidget& window, const QString& name)
{
    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (out.isEmpty())
        return;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.grab().toImage().save(out + QLatin1Char('/') + name));
}

inline void Click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    // A radio button or check box takes clicks on its mark and text only, at the left of a wide box.
    if (button->inherits("QRadioButton") || button->inherits("QCheckBox"))
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

inline void PressEnter(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

// The messages the prompter was asked to show, in order.
inline QStringList BoxTexts(const CScriptedPrompter& prompter)
{
    QStringList texts;
    for (const auto& question : prompter.Questions()) {
        if (question.kind == "MessageBox")
            texts << question.text;
    }
    return texts;
}

inline bool Gone(const QPointer<QWidget>& window)
{
    return vortest::WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    });
}

} // namespace grouptest
