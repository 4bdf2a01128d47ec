#pragma once

#include "Prompter.h"

#include <QString>

class QWidget;

// Message boxes with the application title, through the prompter (tests answer them). Each returns the
// IDxxx of the button pressed; type as for IPrompter::MessageBox.

// The window that MainMessageBox uses as owner; the application sets it while its main window runs.
void SetAppMainWindow(QWidget* window);
QWidget* GetAppMainWindow();

// szAppTitle of the client settings, as shown.
QString AppTitle();

int ResMessageBox(UINT textId, UINT captionId, QWidget* parent, UINT type);
int AppResMessageBox(UINT textId, QWidget* parent, UINT type);
int AppMessageBox(const QString& text, QWidget* parent, UINT type);
int MainMessageBox(const QString& text, UINT type);
int MainMessageBoxText(const QString& text);
