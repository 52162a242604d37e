#include "results/sheet_columns.hpp"

namespace kongju {

QStringList SheetHeaders()
{
    return QString::fromUtf16(kResultsCsvHeader).split(u',');
}

QString ResultCellText(const SheetRow& row, ResultColumn column)
{
    switch (column) {
    case ResultColumn::Rank:
        return row.rank > 0 ? QString::number(row.rank) : QString();
    case ResultColumn::Ring:
        return row.ring;
    case ResultColumn::Owner:
        return row.owner;
    case ResultColumn::Loft:
        return row.loft;
    case ResultColumn::Metres:
        return row.metresText;
    case ResultColumn::Arrival:
        return row.arrivalText;
    case ResultColumn::Seconds:
        return row.secondsText;
    case ResultColumn::Speed:
        return row.speedText;
    case ResultColumn::Prize:
        return row.prize ? QString::fromUtf16(kPrizeMark) : QString();
    case ResultColumn::Remark:
        return row.remark;
    }
    return {};
}

}  // namespace kongju
