/*
 * Orders two cell texts for a sortable list. CompareSortTexts tests the first text with
 * IsSortNumber, then IsSortDate, and falls back to locale order. Numbers and date fields are both
 * read by LeadingDecimal, which never fails, so the second text may have any form. Nothing here
 * keeps state.
 */
#include "SortCompare.h"

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The integer value of the leading digits of a piece of text, 0 when there are none.
int LeadingInteger(QStringView text)
{
    return static_cast<int>(LeadingDecimal(text));
}

int Sign(double difference)
{
    if (difference < 0)
        return -1;
    return difference > 0 ? 1 : 0;
}

int CompareDates(QStringView first, QStringView second)
{
    // Year, then the middle field, then the first: (position, length) of each.
    constexpr struct {
        qsizetype at;
        qsizetype length;
    } kFields[] = {{6, 4}, {3, 2}, {0, 2}};
    // The first unequal field decides, so 31-12-2020 sorts before 01-01-2021. A second text too
    // short for a field gives an empty piece there, which reads as 0.
    for (const auto& field : kFields) {
        const int a = LeadingInteger(first.mid(field.at, field.length));
        const int b = LeadingInteger(second.mid(field.at, field.length));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace

bool IsSortNumber(QStringView text)
{
    int points = 0;
    for (QChar c : text) {
        if (c == u'.') {
            if (++points > 1)
                return false;
        } else if (!IsAsciiDigit(c)) {
            return false;
        }
    }
    return true;
}

bool IsSortDate(QStringView text)
{
    if (text.size() != 10)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the shape is tested: 99-99-9999 passes as a date.
        const bool hyphen = i == 2 || i == 5;
        if (hyphen ? text[i] != u'-' : !IsAsciiDigit(text[i]))
            return false;
    }
    return true;
}

double LeadingDecimal(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && IsAsciiDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && IsAsciiDigit(text[i]))
            ++i;
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toString().toDouble(&ok);
    return ok ? value : 0.0;
}

int CompareSortTexts(const QString& first, const QString& second)
{
    if (IsSortNumber(first))
        return Sign(LeadingDecimal(first) - LeadingDecimal(second));
    if (IsSortDate(first))
        return CompareDates(first, second);
    const int order = QString::localeAwareCompare(first, second);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
