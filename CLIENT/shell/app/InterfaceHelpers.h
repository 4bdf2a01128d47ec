#pragma once

#include <QImage>
#include <QString>

// The picture of a toolbar icon file; a null image when the file cannot be loaded.
QImage LoadToolbarIcon(const QString& path);

// The interface settings step of the login panel's construction: the entry strip holds one entry.
void ApplyInterfaceSettings();
