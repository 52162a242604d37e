// Measures the real start-up path against a bare Qt window showing one
// Chinese label, built with the same flags.
//   app_probe kongju|bare   (bare: one label in kongju's own face) prints the wall-clock time (ns, CLOCK_REALTIME)
//                           of the first paint and the CPU time spent until
//                           then (steadier than the wall clock on a busy
//                           machine), then after 1 s peak RSS and private
//                           memory (USS: pages no other process shares, from
//                           /proc/self/smaps_rollup).
//   app_probe live SECONDS  kongju with live speed on; prints the CPU time
//                           used over SECONDS.
//   app_probe bare-live SECONDS
//                           the floor for live mode: a bare window whose one
//                           line edit gets a new four-decimal number ten
//                           times a second; prints the same line.
#include "app/start_up.hpp"
#include "ui/numeric_edit.hpp"
#include "ui/time_edit.hpp"
#include "ui/unit1.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double CpuMsSoFar()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Private_Clean + Private_Dirty: the pages only this process maps (library
// and font pages too, while no other process maps them).
long PrivateKb()
{
    std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
    if (!rollup)
        return -1;
    long total = 0;
    char line[256];
    while (std::fgets(line, sizeof line, rollup)) {
        long kb = 0;
        if (std::sscanf(line, "Private_Clean: %ld kB", &kb) == 1 || std::sscanf(line, "Private_Dirty: %ld kB", &kb) == 1)
            total += kb;
    }
    std::fclose(rollup);
    return total;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            std::printf("first_paint_ns %lld\nfirst_paint_cpu_ms %.2f\n", NowNs(), CpuMsSoFar());
            std::fflush(stdout);
            QTimer::singleShot(1000, [] {
                std::printf("peak_rss_kb %ld\nprivate_kb %ld\n", PeakRssKb(), PrivateKb());
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const bool bare = std::strcmp(argv[1], "bare") == 0;
    const bool live = std::strcmp(argv[1], "live") == 0;
    const bool bareLive = std::strcmp(argv[1], "bare-live") == 0;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    QApplication app(argc, argv);
    FirstPaint probe;

    if (bareLive) {
        QLineEdit field;
        field.show();
        QTimer tick;
        double speed = 1234.5678;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            speed -= 0.0137;
            field.setText(QString::number(speed, 'f', 4));
        });
        double start = 0;
        QTimer::singleShot(500, [&] {
            tick.start(100);
            start = CpuSeconds();
            QTimer::singleShot(seconds * 1000, [&] {
                const double used = CpuSeconds() - start;
                std::printf("live_cpu_seconds %.4f over %d s (%.3f%% of one core), ticking=%d\n", used, seconds,
                            100.0 * used / seconds, tick.isActive());
                QApplication::quit();
            });
        });
        return app.exec();
    }

    if (bare) {
        // The face kongju's window is set in: its cut of the Song face, with
        // the installed one behind it for other characters. A bigger face
        // here would make the floor's memory, not kongju's, the larger.
        const int cut = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/kongju-song.otf"));
        QStringList faces = QFontDatabase::applicationFontFamilies(cut);
        if (faces.isEmpty()) {
            std::fprintf(stderr, "app_probe: kongju's cut of the Song face is not in the program\n");
            return 1;
        }
        faces << QStringLiteral("Noto Serif CJK SC");
        QFont::insertSubstitutions(QStringLiteral("宋体"), faces);
        QLabel label(QStringLiteral("空距计算"));
        QFont font(QStringLiteral("宋体"));
        font.setPixelSize(15);
        label.setFont(font);
        label.installEventFilter(&probe);
        label.show();
        return app.exec();
    }

    kongju::SetUpApplication(app);
    kongju::TForm1 form;
    if (!live) {
        form.installEventFilter(&probe);
        form.show();
        return app.exec();
    }
    form.show();
    form.edt_km->setText(QStringLiteral("266.7938"));
    form.edt_start->setText(QString());
    QTest::keyClicks(form.edt_start, QStringLiteral("6:00"));
    double start = 0;
    QTimer::singleShot(500, [&] {
        QTest::mouseClick(form.rzchckbx1, Qt::LeftButton);
        start = CpuSeconds();
        QTimer::singleShot(seconds * 1000, [&] {
            const double used = CpuSeconds() - start;
            std::printf("live_cpu_seconds %.4f over %d s (%.3f%% of one core), ticking=%d\n", used, seconds,
                        100.0 * used / seconds, form.tmr1->isActive());
            QApplication::quit();
        });
    });
    return app.exec();
}
