#pragma once
// For the window's own files only: the scope in which the book is let go
// of while a dialog is open.

#include "ui/book/book_window.hpp"
#include "ui/error_box.hpp"

namespace kongju {

// Lets go of the book for the dialogs of one scope (Book::Close says why)
// and takes it up again however the scope is left.
class BookWindow::ClosedBook {
public:
    explicit ClosedBook(BookWindow& window) : window_(window) { window_.book_->Close(); }
    ClosedBook(const ClosedBook&) = delete;
    ClosedBook& operator=(const ClosedBook&) = delete;
    // On the way out of a throw or an early return: what fails here is
    // said by the next reading of the book, not thrown from a destructor.
    ~ClosedBook()
    {
        if (!open_)
            Guarded([](const QString&) {}, [this] { Reopen(); });
    }

    // Where the book is wanted again at once: a failure is thrown here.
    void Reopen()
    {
        open_ = true;
        window_.Resync();
    }

private:
    BookWindow& window_;
    bool open_ = false;
};


}  // namespace kongju
