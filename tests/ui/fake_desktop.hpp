#pragma once
// The desktop the book window tests give the window in place of the real
// one: its error boxes kept as lines, its questions answered with the
// answer the test set, its file dialogs giving the file the test named, its
// conventions those of zh_CN, and its remembered layout in a folder of the
// test's own. A test class takes it as a base, so that its test functions
// set and read these as their own.

#include "text/locale_formats.hpp"
#include "ui/book/book_window.hpp"
#include "window_parts.hpp"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace kongju::testing {

class FakeDesktop {
protected:
    BookWindowEnvironment Environment()
    {
        BookWindowEnvironment environment;
        environment.reportError = [this](const QString& message) { reports_ << message; };
        environment.openFileName = [this](QWidget*, const QString&, const QString& folder, const QString& filter) {
            offeredFilter_ = filter;
            offeredFolder_ = folder;
            if (whileDialogIsOpen_)
                whileDialogIsOpen_();
            return fileToOpen_;
        };
        environment.saveFileName = [this](QWidget*, const QString&, const QString& suggested, const QString&) {
            offeredSave_ = suggested;
            return fileToSave_;
        };
        environment.ask = [this](QWidget*, const QString&, const QString& question, const QStringList&) {
            asked_ << question;
            return answer_;
        };
        environment.progressDelayMs = 0;
        environment.readLocale = [] { return LocaleFormats::FromLocale(QLocale(QStringLiteral("zh_CN"))); };
        environment.settingsPath = SettingsFile();
        return environment;
    }

    // The window over `path` on this desktop, active, so that keys reach
    // it, with the sheet of its race shown; `ownBoxes`: its own question
    // boxes rather than the answer set here.
    BookWindow* OpenActive(const QString& path, bool ownBoxes)
    {
        BookWindowEnvironment environment = Environment();
        if (ownBoxes)
            environment.ask = nullptr;
        BookWindow* window = ShowBookWindow(path, environment);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the book window did not become active");
        if (!WaitForResults(window))
            qWarning("the book window's results never came");
        return window;
    }

    // Before each test: nothing reported or asked, the first answer taken,
    // no file to give, and a settings folder of its own.
    void ResetDesktop()
    {
        settings_ = std::make_unique<QTemporaryDir>();
        reports_.clear();
        asked_.clear();
        answer_ = 0;
        fileToOpen_.clear();
        fileToSave_.clear();
        offeredSave_.clear();
        offeredFolder_.clear();
        whileDialogIsOpen_ = nullptr;
    }

    // What the window remembers. Not beside the book: a test that looks at
    // the book's folder sees no file the window keeps.
    QString SettingsFile() const { return settings_->filePath(QStringLiteral("book-window.ini")); }

    std::unique_ptr<QTemporaryDir> settings_ = std::make_unique<QTemporaryDir>();
    QStringList reports_;  // the error boxes' messages
    QStringList asked_;    // the questions
    int answer_ = 0;       // the index of the answer to every question
    QString fileToOpen_;   // what the open dialog gives
    QString offeredFilter_;
    QString offeredFolder_;
    QString fileToSave_;   // what the save dialog gives
    QString offeredSave_;  // the path the last save dialog started at
    std::function<void()> whileDialogIsOpen_;
};

}  // namespace kongju::testing
