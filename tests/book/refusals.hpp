#pragma once
// What a refusal owes the user, checked the same way everywhere: it says
// exactly why, in one message, and leaves the book byte for byte as it was.

#include "book/book.hpp"
#include "club/book_error.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace kongju {

// The bytes of the book at `path` with no connection open. Closing the last
// connection folds the write-ahead log into the file, so the file is the
// whole book; a -wal left behind is a fault, and its bytes count too.
inline QByteArray ClosedBookBytes(const QString& path)
{
    const QString walPath = path + QStringLiteral("-wal");
    EXPECT_FALSE(QFile::exists(walPath)) << walPath.toStdString() << " was left behind";
    QFile file(path);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QFile wal(walPath);
    if (wal.open(QIODevice::ReadOnly))
        bytes += "\n-wal:\n" + wal.readAll();
    return bytes;
}

// Keeps the bytes of the book at `path` when it is made and checks, at the
// end of its scope, that they are the same. `book`, when open, is closed for
// each look, so that the file is the whole book, and opened again after it.
class BookBytesKept {
public:
    BookBytesKept(std::unique_ptr<Book>& book, QString path) : book_(book), path_(std::move(path))
    {
        before_ = Look();
    }
    BookBytesKept(const BookBytesKept&) = delete;
    BookBytesKept& operator=(const BookBytesKept&) = delete;

    ~BookBytesKept()
    {
        const QByteArray after = Look();
        if (after == before_)
            return;
        const auto differ = std::mismatch(before_.begin(), before_.end(), after.begin(), after.end());
        ADD_FAILURE() << path_.toStdString() << " changed: " << before_.size() << " bytes before, " << after.size()
                      << " after, first different at byte " << (differ.first - before_.begin());
    }

    const QByteArray& bytes() const { return before_; }

private:
    QByteArray Look()
    {
        const bool open = book_ != nullptr;
        book_.reset();
        QByteArray bytes = ClosedBookBytes(path_);
        if (open)
            book_ = std::make_unique<Book>(path_);
        return bytes;
    }

    std::unique_ptr<Book>& book_;
    QString path_;
    QByteArray before_;
};

// Whether `act` is refused with a BookError saying exactly `message`, one
// line; `line` > 0 asks for an ImportError naming that line of the file.
inline void ExpectRefused(const std::string& name, const std::function<void()>& act, const QString& message,
                          int line = 0)
{
    try {
        act();
        ADD_FAILURE() << name << ": taken";
    } catch (const BookError& error) {
        const QString said = QString::fromUtf8(error.what());
        EXPECT_EQ(said.toStdString(), message.toStdString()) << name;
        EXPECT_FALSE(said.contains(u'\n')) << name << ": more than one line";
        if (line > 0) {
            const auto* import = dynamic_cast<const ImportError*>(&error);
            EXPECT_TRUE(import && import->line() == line) << name << ": not line " << line;
        }
    }
}

// One thing a book must refuse, and the whole of what the refusal says.
struct Refusal {
    const char* name;
    std::function<void(Book&)> act;
    QString message;
    int line = 0;  // for an import: the file's line it names
};

// Each row on a book of its own, made by `setUp` in a new folder: refused
// as the row says, and the book byte for byte as `setUp` left it.
inline void ExpectRefusals(std::span<const Refusal> rows, const std::function<void(Book&)>& setUp)
{
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.sqlite"));
        auto book = std::make_unique<Book>(path);
        setUp(*book);
        const BookBytesKept kept(book, path);
        ExpectRefused(row.name, [&] { row.act(*book); }, row.message, row.line);
    }
}

}  // namespace kongju
