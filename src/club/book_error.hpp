#pragma once
// Faults in what the user gave the race book, or in the book itself. The
// message is UTF-8 Chinese, one line, fit to print as it is.

#include <QString>

#include <stdexcept>

namespace kongju {

class BookError : public std::runtime_error {
public:
    explicit BookError(const QString& message);
};

// An import stopped by its caller; it wrote nothing.
class ImportCancelled : public BookError {
public:
    ImportCancelled();
};

// Where in an imported file the fault is and why: "第 7 行“经度”列：…".
// Lines count from 1 (the header is line 1) and are the file's own lines, so
// a record whose quoted field runs over several lines is named by its first.
// Line 0 is the whole file: the message is then the reason alone.
class ImportError : public BookError {
public:
    // `column` is the header text as the file spells it; empty when the fault
    // belongs to the whole line.
    ImportError(int line, QString column, QString reason);

    int line() const { return line_; }
    const QString& column() const { return column_; }
    const QString& reason() const { return reason_; }

private:
    int line_;
    QString column_;
    QString reason_;
};

}  // namespace kongju
