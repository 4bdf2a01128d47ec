#pragma once

#include <QStringList>

#include <initializer_list>

class QComboBox;
class QLineEdit;
class QWidget;

// What the user detail pages share: lists filled from fixed texts, indices kept inside a list, edits
// that only show on a viewer.
namespace detailpages {

QComboBox* MakeList(QWidget* page, const char* name, const QStringList& entries);
QLineEdit* MakeEdit(QWidget* page, const char* name, int maxLength);
// The index when the list has that entry, else 0 (the empty or first entry).
int ClampIndex(const QComboBox* list, int index);
void SelectIndex(QComboBox* list, int index);
// An empty entry, then the numbers first..last in decimal.
QStringList NumberEntries(int first, int last);

} // namespace detailpages
