#include "book/book_settings.hpp"

#include "club/book_error.hpp"

namespace kongju {

namespace {

constexpr char16_t kPrecisionKey[] = u"distance precision";

}  // namespace

DistancePrecision StoredPrecision(SqlConnection& db)
{
    const auto value = db.Value(QStringLiteral("SELECT value FROM settings WHERE key = ?"),
                                {QString::fromUtf16(kPrecisionKey)});
    if (!value)
        return DistancePrecision::Metre;
    if (const auto precision = ReadPrecision(value->toString()))
        return *precision;
    throw BookError(QStringLiteral("书库里的空距精度“%1”无法识别").arg(value->toString()));
}

void StorePrecision(SqlConnection& db, DistancePrecision precision)
{
    db.Run(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                          "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
           {QString::fromUtf16(kPrecisionKey), PrecisionKey(precision)});
}

}  // namespace kongju
