#pragma once
// How every failure reaches the user: one modal box, the program carries on.

#include "text/std_text.hpp"

#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

class QWidget;

namespace kongju {

// The executable's file name without its folder, cut at its first ".", every
// character after the first lower-cased: the caption of every error box.
QString ApplicationTitle(const QString& executablePath);

// The message as shown. A Chinese one (any Han character in it) ends with
// "。" unless it ends with 。！？ or …, never with an ASCII "." (one it has
// is taken off); any other gets a "." unless it already ends in a character
// no higher than ".".
QString ErrorBoxText(const QString& message);

// Stop icon, OK button only, application-modal.
QMessageBox* BuildErrorBox(const QString& message, QWidget* parent);

// Shows `message` in a box and waits for it. While a box is open, further
// errors (a timer firing behind it) are not stacked on it.
using ErrorReporter = std::function<void(const QString& message)>;
ErrorReporter ModalErrorReporter(QWidget* parent);

// What a window asks the user to do first ("先选中…"): no fault of a file
// or of the book, and said in the same box. Thrown from a handler that runs
// under Guarded.
class WindowRefusal : public std::runtime_error {
public:
    explicit WindowRefusal(const QString& message) : std::runtime_error(ToStd(message)) {}
};

// Runs `handler`; whatever it throws goes to `report` and stops there, so no
// exception ever unwinds through Qt's event dispatch.
void Guarded(const ErrorReporter& report, const std::function<void()>& handler);

}  // namespace kongju
