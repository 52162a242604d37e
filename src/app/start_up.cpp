#include "app/start_up.hpp"

#include "ui/artwork.hpp"
#include "ui/book/book_window.hpp"
#include "ui/book/window_settings.hpp"
#include "ui/error_box.hpp"
#include "ui/unit1.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <cfenv>

namespace kongju {

QIcon WindowIcon()
{
    QIcon icon;
    for (const int size : kWindowIconSizes) {
        QFile file(QStringLiteral(":/icons/") + WindowIconFileName(size));
        QImage dove(size, size, QImage::Format_ARGB32_Premultiplied);
        if (!file.open(QIODevice::ReadOnly) || file.size() != dove.sizeInBytes())
            continue;
        file.read(reinterpret_cast<char*>(dove.bits()), dove.sizeInBytes());
        icon.addPixmap(QPixmap::fromImage(std::move(dove)));
    }
    return icon;
}

void SetUpApplication(QApplication& app)
{
    // The arithmetic checks its own faults; it only needs round-to-nearest.
    std::fesetround(FE_TONEAREST);
    QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
    QApplication::setDesktopFileName(QStringLiteral("kongju"));
    app.setWindowIcon(WindowIcon());
    LoadQtTranslations(app);
}

void LoadQtTranslations(QApplication& app)
{
    // Once per application, however often it is set up.
    const QString name = QStringLiteral("qtTranslations");
    if (app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(name);
    // Without the package's file for the user's language Qt's own English
    // stays: nothing to say.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

FormEnvironment MainWindowEnvironment()
{
    FormEnvironment environment;
    // It reports a book it cannot open itself.
    environment.openRaceBook = [](const QString& path) { ShowBookWindow(path); };
    // The doors follow the book window: the book last opened there.
    environment.rememberedBook = [] { return RememberedBook(); };
    return environment;
}

int RunMainWindow(QApplication& app)
{
    TForm1 Form1(MainWindowEnvironment());
    Form1.show();
    return app.exec();
}

int RunBookWindow(QApplication& app, const QString& path)
{
    if (!ShowBookWindow(path))
        return 1;
    return app.exec();
}

}  // namespace kongju
