#include "ui/error_box.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

namespace kongju {

QString ApplicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.isEmpty())
        return name;
    return name.front() + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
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
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QStringLiteral("Unexpected error"));
    }
}

}  // namespace kongju
