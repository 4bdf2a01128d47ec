/*
 * Checks that SwallowEnterAndEscape takes Return, Enter and Escape and leaves other keys alone.
 * One test sends the keys through a real dialog, the other calls the helper directly and looks at
 * its result and the event's accepted flag.
 */
#include "DialogKeys.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A dialog with a default button that hands its keys to the helper first, as the dialogs that use it do.
class KeyProofDialog : public QDialog {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!SwallowEnterAndEscape(event))
            QDialog::keyPressEvent(event);
    }
};

TEST(DialogKeys, EnterAndEscapeNeitherPressTheDefaultButtonNorCloseTheDialog)
{
    KeyProofDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    // Without the helper, Enter would click this button and accept the dialog, and Escape would
    // reject it; either would hide it and emit finished.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&dialog, key);
        EXPECT_TRUE(dialog.isVisible()) << key;
    }
    EXPECT_EQ(finished.count(), 0);
}

TEST(DialogKeys, OtherKeysAreLeftToTheWindow)
{
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Tab, Qt::Key_F1}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // A new key event starts out accepted, so the flag is cleared first to show whether the
        // helper sets it.
        event.ignore();
        EXPECT_FALSE(SwallowEnterAndEscape(&event)) << key;
        EXPECT_FALSE(event.isAccepted()) << key;
    }
    // Enter on the numeric pad carries a modifier, which must not keep it from being swallowed.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    enter.ignore();
    EXPECT_TRUE(SwallowEnterAndEscape(&enter));
    EXPECT_TRUE(enter.isAccepted());
}

} // namespace
