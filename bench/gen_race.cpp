// Writes the benchmark race as a club secretary would hand it to kongju:
//   gen_race DIR [ARRIVALS]          (100,000 clocked birds unless ARRIVALS)
//                  DIR/places.csv    the release point and the lofts
//                  DIR/arrivals.csv  every clocked bird
//                  DIR/race.env      the race's settings, for a shell to source
#include "bench/race_gen.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using kongju::bench::GeneratedRace;

// Single-quoted for the shell; none of the generated texts holds a quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "gen_race: cannot write " << path << '\n';
        return false;
    }
    return true;
}

std::string PlacesCsv(const GeneratedRace& race)
{
    std::string csv = "名称,类型,经度,纬度\n";
    csv += race.releasePoint.name + ",司放地," + race.releasePoint.longitude + ',' + race.releasePoint.latitude + '\n';
    for (const auto& loft : race.lofts) {
        csv += loft.name + ",鸽舍," + loft.longitude + ',' + loft.latitude + '\n';
    }
    return csv;
}

std::string ArrivalsCsv(const GeneratedRace& race)
{
    std::string csv = "环号,鸽舍,归巢时间\n";
    csv.reserve(race.arrivals.size() * 48);
    for (const auto& a : race.arrivals) {
        csv += a.ring + ',' + a.loft + ',' + a.local + '\n';
    }
    return csv;
}

std::string RaceEnv(const GeneratedRace& race)
{
    std::string env;
    env += "RACE=" + Quoted(race.name) + '\n';
    env += "RELEASE_POINT=" + Quoted(race.releasePoint.name) + '\n';
    env += "RELEASE=" + Quoted(race.releaseLocal) + '\n';
    env += "CLOSING=" + Quoted(race.closingLocal) + '\n';
    env += "ZONE=" + Quoted(race.zone) + '\n';
    env += "SUN_DAYS=(";
    for (const auto& day : race.days) {
        env += ' ' + Quoted(day.date + ' ' + day.sunrise + ' ' + day.sunset);
    }
    env += " )\n";
    env += "LOFT_COUNT=" + std::to_string(race.lofts.size()) + '\n';
    env += "ARRIVAL_COUNT=" + std::to_string(race.arrivals.size()) + '\n';
    return env;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: gen_race DIR [ARRIVALS]\n";
        return 2;
    }
    int arrivals = 100000;
    if (argc == 3) {
        const std::optional<int> count = kongju::bench::ArrivalCountOf(argv[2]);
        if (!count) {
            std::cerr << "gen_race: ARRIVALS is a count from 1 to 10000000, not " << argv[2] << '\n';
            return 2;
        }
        arrivals = *count;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::cerr << "gen_race: cannot create " << dir << ": " << error.message() << '\n';
        return 1;
    }
    const GeneratedRace race = kongju::bench::GenerateRace(2000, arrivals);
    const bool written = Write(dir / "places.csv", PlacesCsv(race)) && Write(dir / "arrivals.csv", ArrivalsCsv(race))
                         && Write(dir / "race.env", RaceEnv(race));
    return written ? 0 : 1;
}
