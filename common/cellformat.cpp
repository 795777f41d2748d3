/*
 * Turns a grid cell's value into its display text according to the column kind, and gives the
 * matching .xlsx number format. Money and Percent go through fixedText for an exact number of
 * decimals, and excelNumberFormat mirrors the same grouping and decimals so an exported cell shows
 * what the grid shows.
 */
#include "common/cellformat.h"

#include "common/numbers.h"

namespace tl::ui {

namespace {

bool isBlank(const QVariant& value)
{
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

// Exactly `decimals` fraction digits, rounded half away from zero; "%.2n" grouping on request.
QString fixedText(double v, int decimals, bool grouped)
{
    // Grouping applies only with two decimals. Any count other than 1, 2 or 3, including zero and
    // negatives, takes the "0" pattern with no fraction digits.
    if (grouped && decimals == 2)
        return num::Format2n(v);
    switch (decimals) {
    case 1: return num::FormatFloat(QStringLiteral("0.0"), v);
    case 2: return num::FormatFloat(QStringLiteral("#0.00"), v);
    case 3: return num::FormatFloat(QStringLiteral("#0.000"), v);
    default: return num::FormatFloat(QStringLiteral("0"), v);
    }
}

}  // namespace

QString formatCell(const QVariant& value, const ColumnFormat& format)
{
    switch (format.kind) {
    case ColumnKind::Text:
        return value.toString();
    case ColumnKind::Check: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return (ok && v != 0) ? QStringLiteral("是") : QStringLiteral("否");
    }
    case ColumnKind::Number:
    case ColumnKind::Money:
    case ColumnKind::Percent: {
        double v = 0;
        if (isBlank(value)) {
            if (!format.nullAsZero)
                return {};
        } else {
            bool ok = false;
            v = value.toDouble(&ok);
            // A value that is not numeric, such as "n/a", is shown as it stands rather than as 0.
            if (!ok)
                return value.toString();
        }
        if (format.kind == ColumnKind::Number)
            return num::FloatToStr(format.decimals < 0 ? v : num::RoundHalfAway(v, format.decimals));
        const QString text = fixedText(v, format.decimals, format.grouped);
        if (format.kind == ColumnKind::Percent)
            return text + u'%';
        // The minus sign before the currency sign, never between it and the digits.
        if (text.startsWith(u'-'))
            return u'-' + format.prefix + text.mid(1);
        return format.prefix + text;
    }
    }
    return value.toString();
}

QString excelNumberFormat(const ColumnFormat& f)
{
    if (f.kind != ColumnKind::Money && f.kind != ColumnKind::Percent)
        return {};
    QString text = f.grouped && f.decimals == 2 ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (f.decimals > 0)
        text += u'.' + QString(f.decimals, u'0');
    if (f.kind == ColumnKind::Percent)
        text += QStringLiteral("\"%\"");
    return text;
}

}  // namespace tl::ui
