#include "CopyLabel.h"

namespace {

bool IsDigit(QChar c, char from, char to)
{
    return c >= QLatin1Char(from) && c <= QLatin1Char(to);
}

// Length of a "(n)" suffix that counts as a number, 0 when there is none. A lone "(1)" is no number.
qsizetype NumberSuffixLength(const QString& label)
{
    const qsizetype n = label.size();
    if (n < 4 || label.back() != QLatin1Char(')'))
        return 0;
    if (label[n - 3] == QLatin1Char('(') && IsDigit(label[n - 2], '2', '9'))
        return 3;
    if (label[n - 4] == QLatin1Char('(') && IsDigit(label[n - 3], '1', '9') && IsDigit(label[n - 2], '0', '9'))
        return 4;
    return 0;
}

} // namespace

QString CopyLabel(const QString& label, const QStringList& inUse)
{
    const qsizetype suffix = NumberSuffixLength(label);
    const QString base = label.left(label.size() - suffix);
    // One of the first inUse.size() + 1 candidates is always free.
    for (qsizetype n = 2;; ++n) {
        const QString candidate = suffix ? base + QStringLiteral("(%1)").arg(n) : label + QStringLiteral(" (%1)").arg(n);
        if (!inUse.contains(candidate, Qt::CaseSensitive))
            return candidate;
    }
}
