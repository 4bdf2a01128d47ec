#pragma once

#include <QString>
#include <QStringList>

// The label of a copy of a tab labelled label, free among the labels in use. A label ending in "(2)" to "(9)"
// or "(10)" to "(99)" counts on from its base ("Page(12)" gives "Page(2)" when that is free); any other label
// gets " (n)" appended ("Page" gives "Page (2)", "Page(1)" gives "Page(1) (2)").
QString CopyLabel(const QString& label, const QStringList& inUse);
