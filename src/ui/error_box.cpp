#include "ui/error_box.hpp"

#include "text/std_text.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace kongju {

QString ApplicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.isEmpty())
        return name;
    return name.front() + name.mid(1).toLower();
}

namespace {

bool IsHan(char32_t c)
{
    return QChar::script(c) == QChar::Script_Han;
}

// The marks a Chinese sentence may already end with.
bool EndsChineseSentence(QChar c)
{
    return QStringView(u"。！？…").contains(c);
}

}  // namespace

QString ErrorBoxText(const QString& message)
{
    if (message.isEmpty())
        return message;
    // A Chinese message ends as Chinese does, whatever its last word is (a
    // path, a number): an ASCII stop after Chinese text reads as a typo.
    const QList<uint> letters = message.toUcs4();
    if (std::any_of(letters.begin(), letters.end(), [](uint c) { return IsHan(c); })) {
        QString shown = message;
        while (!shown.isEmpty() && (shown.back() == u'.' || shown.back().isSpace()))
            shown.chop(1);
        return shown.isEmpty() || EndsChineseSentence(shown.back()) ? shown : shown + u'。';
    }
    if (message.back() > u'.')
        return message + u'.';
    return message;
}

QMessageBox* BuildErrorBox(const QString& message, QWidget* parent)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(),
                                ErrorBoxText(message), QMessageBox::Ok, parent);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

ErrorReporter ModalErrorReporter(QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    auto open = std::make_shared<bool>(false);
    return [owner, open](const QString& message) {
        if (*open)
            return;
        *open = true;
        QPointer<QMessageBox> box = BuildErrorBox(message, owner.data());
        box->exec();
        *open = false;
    };
}

void Guarded(const ErrorReporter& report, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        report(FromStd(error.what()));
    } catch (...) {
        report(QStringLiteral("Unexpected error"));
    }
}

}  // namespace kongju
