#pragma once

class QString;
class QWidget;

// A dialog's control found by its id: the control carries "option" and the id as its object name.
QString ControlObjectName(int id);

// Enables (enable non-zero) or disables the four proxy fields of a dialog: 1030 server address,
// 1202 port, 1203 user name, 1204 password.
void EnableProxyControls(QWidget* dialog, int enable);
