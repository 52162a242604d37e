#pragma once
// A table of files an import must refuse, each with where and why.

#include "club/book_error.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <span>

namespace kongju {

struct ImportFault {
    const char* name;
    const char* csv;
    int line;
    const char* column;     // header text as the file spells it; "" for the whole line
    const char* reasonHas;  // a piece the reason must contain
};

// `read` is called with each file and must throw ImportError.
template <typename Read>
void ExpectImportFaults(std::span<const ImportFault> cases, Read&& read)
{
    for (const ImportFault& c : cases) {
        try {
            read(QByteArray(c.csv));
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.line(), c.line) << c.name << ": " << error.what();
            EXPECT_EQ(error.column().toStdString(), c.column) << c.name << ": " << error.what();
            EXPECT_TRUE(error.reason().contains(QString::fromUtf8(c.reasonHas))) << c.name << ": " << error.what();
        }
    }
}

}  // namespace kongju
