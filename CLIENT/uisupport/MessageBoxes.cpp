/*
 * Funnels every message box into Prompter().MessageBox, filling in what the caller leaves out:
 * text from the string table, the application title or the main window as owner. The shorter forms
 * build on AppMessageBox.
 */
#include "MessageBoxes.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "ResourceStrings.h"

#include <QPointer>
#include <QWidget>

namespace {

// QPointer turns null when the window is destroyed, so a late box gets no owner instead of a
// dangling one.
QPointer<QWidget>& MainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void SetAppMainWindow(QWidget* window) { MainWindowSlot() = window; }

QWidget* GetAppMainWindow() { return MainWindowSlot().data(); }

// Read anew on each call; empty until LoadGlobalConfiguration has filled szAppTitle.
QString AppTitle() { return GbkToQString(g_ClientSettings.szAppTitle); }

int ResMessageBox(UINT textId, UINT captionId, QWidget* parent, UINT type)
{
    return Prompter().MessageBox(parent, LoadResString(textId), LoadResString(captionId), type);
}

int AppResMessageBox(UINT textId, QWidget* parent, UINT type)
{
    return Prompter().MessageBox(parent, LoadResString(textId), AppTitle(), type);
}

int AppMessageBox(const QString& text, QWidget* parent, UINT type)
{
    return Prompter().MessageBox(parent, text, AppTitle(), type);
}

int MainMessageBox(const QString& text, UINT type) { return AppMessageBox(text, GetAppMainWindow(), type); }

int MainMessageBoxText(const QString& text) { return MainMessageBox(text, MB_OK); }
