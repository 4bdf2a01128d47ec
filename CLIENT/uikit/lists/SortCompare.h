#pragma once

#include <QString>
#include <QStringView>

// The rules a sortable list orders its cells by. The kind of comparison is chosen by the first text alone:
// a number (empty, or digits with at most one decimal point) compares as decimal values, the second text
// counting as its leading digits; a date dd-mm-yyyy compares by year, then the middle field, then the first;
// anything else compares as text in the user's locale. -1, 0 or 1.
int CompareSortTexts(const QString& first, const QString& second);

bool IsSortNumber(QStringView text);
bool IsSortDate(QStringView text);

// The decimal value at the start of text (blanks skipped, an optional sign, digits, an optional fraction);
// 0 when it starts with none.
double LeadingDecimal(QStringView text);
