/*
 * Finds a dialog's controls by object name, such as "option1030", and switches the proxy fields
 * together, skipping absent ones.
 */
#include "ProxyControls.h"

#include <QString>
#include <QWidget>

QString ControlObjectName(int id)
{
    return QStringLiteral("option%1").arg(id);
}

void EnableProxyControls(QWidget* dialog, int enable)
{
    if (!dialog)
        return;
    for (int id : {1030, 1202, 1203, 1204}) {
        if (auto* control = dialog->findChild<QWidget*>(ControlObjectName(id)))
            control->setEnabled(enable != 0);
    }
}
