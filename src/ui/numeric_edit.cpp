#include "ui/numeric_edit.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace kongju {

NumericEdit::NumericEdit(DisplayFormat format, const LocaleFormats* formats, QWidget* parent)
    : QLineEdit(parent), format_(format), formats_(formats)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(Formatted(0));
}

QString NumericEdit::Formatted(long double value) const
{
    return FormatDisplay(value, format_, formats_->decimalSeparator);
}

long double NumericEdit::Value()
{
    if (text().isEmpty()) {
        setText(Formatted(0));
        return 0;
    }
    return ParseEditNumber(text(), formats_->decimalSeparator);
}

void NumericEdit::SetValue(long double value)
{
    if (Value() == value)
        return;
    setText(Formatted(value));
}

void NumericEdit::Refuse()
{
    QApplication::beep();
    emit refused();
}

void NumericEdit::Reformat()
{
    const QString shown = Formatted(Value());
    if (shown != text())
        setText(shown);
}

void NumericEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (enterAsTab_)
            focusNextChild();
        else
            Refuse();
        event->accept();
        return;
    }

    const QChar separator = formats_->decimalSeparator;
    const QString typed = event->text();
    const bool keypadDecimal = (event->modifiers() & Qt::KeypadModifier)
                               && (key == Qt::Key_Period || key == Qt::Key_Comma || key == Qt::Key_Delete)
                               && !typed.isEmpty();
    // Navigation, editing shortcuts and control characters (Backspace,
    // Ctrl+V...) behave as in any line edit.
    if (!keypadDecimal && (typed.isEmpty() || typed.front().unicode() < 32 || typed.front() == QChar(127)
                           || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    const QChar c = keypadDecimal ? separator : typed.front();
    const bool accepted = (c >= u'0' && c <= u'9') || c == u'(' || c == u')' || c == u'+' || c == u'-'
                          || c == u'e' || c == u'E' || c == separator;
    if (!accepted || typed.size() > 1) {
        Refuse();
        event->accept();
        return;
    }
    if (c == separator && text().contains(separator) && !selectedText().contains(separator)) {
        Refuse();
        event->accept();
        return;
    }
    if (keypadDecimal) {
        insert(QString(separator));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumericEdit::focusInEvent(QFocusEvent* event)
{
    Reformat();
    // QLineEdit selects everything itself when the focus comes by Tab or a
    // shortcut, and places the caret on a mouse click.
    QLineEdit::focusInEvent(event);
}

void NumericEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu or a popup takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        Reformat();
}

}  // namespace kongju
