#pragma once
// A small race book in a temporary folder, the same for every book window
// test: a release point, four lofts (one without coordinates) and one race
// whose arrivals rank three lofts, with an unknown loft and a loft without
// coordinates unranked.

#include "book/book.hpp"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kongju {

inline constexpr char kFixturePlaces[] =
    "名称,类型,经度,纬度\n"
    "济南,司放地,117°0′0″,36°40′0″\n"
    "王家,鸽舍,116°23′17″,39°54′27″\n"
    "李家,鸽舍,\"116,20,5.5\",\"39,58,1\"\n"
    "张家,鸽舍,116.5,39.8\n"
    "刘家,鸽舍,,\n";

// Speeds by hand (distances from AirDistanceKm): 张家 350374 m in 12910 s,
// 1628.38 m/min; 李家 370736 m in 13807 s, 1611.08; 王家 363515 m in
// 13542 s, 1610.61.
inline constexpr char kFixtureArrivals[] =
    "环号,鸽舍,归巢时间\n"
    "R-123,王家,2024-05-01 11:15:42\n"
    "R-456,李家,2024-05-01 11:20:07\n"
    "R-789,赵家,2024-05-01 11:31:55\n"
    "R-321,张家,2024-05-01 11:05:10\n"
    "R-987,刘家,2024-05-01 11:12:00\n";

inline const QStringList kFixtureRanking{QStringLiteral("R-321"), QStringLiteral("R-456"), QStringLiteral("R-123")};

struct BookFixture {
    BookFixture()
    {
        Book book(path);
        book.ImportPlaces(kFixturePlaces);
        RaceSetup race;
        race.name = QStringLiteral("五一赛");
        race.releasePlace = QStringLiteral("济南");
        race.release = QDateTime(QDate(2024, 5, 1), QTime(7, 30), race.zone);
        book.NewRace(race);
    }

    // The book as another program sees it now.
    std::unique_ptr<Book> Reopened() const { return std::make_unique<Book>(path); }

    // What another program, sqlite3, prints for `sql` over the book, as
    // it writes to it or reads it while the window has it open.
    QString OtherProgram(const char* sql) const
    {
        QProcess other;
        other.start(QStringLiteral("sqlite3"), {path, QString::fromUtf8(sql)});
        if (!other.waitForFinished(10000) || other.exitCode() != 0)
            return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(other.readAllStandardError());
        return QString::fromUtf8(other.readAllStandardOutput()).trimmed();
    }

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString file = dir.filePath(name);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        return file;
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("book.sqlite"));
};

}  // namespace kongju
