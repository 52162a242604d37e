#include "results/book_results.hpp"

#include "club/book_error.hpp"
#include "results/results.hpp"
#include "results/sheet_columns.hpp"

#include <QHash>
#include <QList>

#include <utility>

namespace kongju {

namespace {

// The sheet of a record, its sun times computed unless `computed` gives
// them.
ResultSheet SheetOf(RaceRecord record, const std::optional<SunSource>& computed)
{
    const SunSource sun = computed ? *computed : ComputedSunTimes(record.reference, record.setup.zone);
    return AssembleResults(std::move(record), sun);
}

// What of a row's result a change of the race can move: what the sheet
// shows of it besides the bird and its clocked time.
struct RowResult {
    int rank = 0;
    qint64 effectiveMs = 0;
    long double speed = 0;
    bool prize = false;
    QString reason;
    bool operator==(const RowResult&) const = default;
};

}  // namespace

ResultSheet ResultsOf(Book& book, const QString& race, const std::optional<SunSource>& computed)
{
    return SheetOf(book.Record(race), computed);
}

std::optional<int> ChangedResults(const RecordUnder& record, const RaceSetup& before, const RaceSetup& after)
{
    const auto byBird = [&record](const RaceSetup& setup) {
        const ResultSheet sheet = SheetOf(record(setup), std::nullopt);
        QHash<QString, RowResult> results;
        for (const QList<SheetRow>* rows : {&sheet.ranked, &sheet.unranked})
            for (const SheetRow& row : *rows)
                // An unranked bird's flight time is no result of its: the
                // sheet shows none.
                results.insert(row.ring + u'\n' + ResultCellText(sheet, row, ResultColumn::Arrival),
                               row.rank > 0 ? RowResult{row.rank, row.effectiveMs, row.speed, row.prize, row.reason}
                                            : RowResult{0, 0, 0, false, row.reason});
        return results;
    };
    QHash<QString, RowResult> old;
    try {
        old = byBird(before);
    } catch (const BookError&) {
        // No results before: every one after is a change.
    }
    QHash<QString, RowResult> now;
    try {
        now = byBird(after);
    } catch (const BookError&) {
        return std::nullopt;
    }
    int changed = 0;
    for (auto row = now.cbegin(); row != now.cend(); ++row)
        if (const auto was = old.constFind(row.key()); was == old.cend() || *was != row.value())
            ++changed;
    return changed;
}

int ZoneReach(Book& book, const QString& race, const QTimeZone& zone)
{
    return book.ZoneReach(race, zone, ChangedResults);
}

}  // namespace kongju
