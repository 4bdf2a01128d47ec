/*
 * Makes named lists and edits that belong to their page and keeps list selections in range.
 */
#include "DetailPageHelpers.h"

#include <QComboBox>
#include <QLineEdit>

namespace detailpages {

QComboBox* MakeList(QWidget* page, const char* name, const QStringList& entries)
{
    auto* list = new QComboBox(page);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(entries);
    return list;
}

QLineEdit* MakeEdit(QWidget* page, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

int ClampIndex(const QComboBox* list, int index)
{
    // With 3 entries, 2 stays 2, while 3 and -1 give 0.
    return index >= 0 && index < list->count() ? index : 0;
}

void SelectIndex(QComboBox* list, int index)
{
    list->setCurrentIndex(ClampIndex(list, index));
}

QStringList NumberEntries(int first, int last)
{
    // The empty entry shifts the numbers by one: for 1..12 the list has 13 entries and 5 stands at
    // index 5. If first is above last, only the empty entry remains.
    QStringList entries{QString()};
    for (int n = first; n <= last; ++n)
        entries << QString::number(n);
    return entries;
}

} // namespace detailpages
