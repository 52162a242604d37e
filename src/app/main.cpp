#include "app/start_up.hpp"
#include "cli/command_line.hpp"
#include "report/results_pdf.hpp"
#include "text/std_text.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include <iostream>

namespace {

// Qt's notes on the way (a missing XDG_RUNTIME_DIR, say) are not the
// command's to print: it says one line when it fails and nothing else.
void OnlyQtFailures(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << "kongju: " << kongju::ToStd(message) << '\n';
}

}  // namespace

int main(int argc, char* argv[])
{
    // Decided before any application object exists: a command must run
    // without a display, and the window must start exactly as it always has.
    if (kongju::WantsCommandLine(argc, argv)) {
        if (!kongju::WantsPdf(argc, argv))
            return kongju::RunCommandLine(argc, argv);
        // A PDF lays out text, which needs fonts and so a GUI application,
        // but still no display.
        const std::vector<std::string> arguments = kongju::CommandArguments(argc, argv);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(OnlyQtFailures);
        QGuiApplication application(argc, argv);
        return kongju::RunCommand(arguments, std::cout, std::cerr, kongju::ResultsPdf);
    }
    const auto bookFile = kongju::BookWindowFile(argc, argv);
    QApplication app(argc, argv);
    kongju::SetUpApplication(app);
    if (bookFile)
        return kongju::RunBookWindow(app, QString::fromLocal8Bit(*bookFile));
    return kongju::RunMainWindow(app);
}
