#pragma once
// The race book's tables, one step per schema version, and the migration
// that brings a file up to the last of them.

#include "book/sql_connection.hpp"

#include <span>

namespace kongju {

// The statements that take a book from version N to N + 1 (N is the step's
// place in the list). Released steps are never edited; a change to the
// schema is a new step at the end.
struct SchemaStep {
    QStringList statements;
};

// PRAGMA application_id of a race book: "KJBK".
inline constexpr long long kBookApplicationId = 0x4B4A424B;

// Every released step, oldest first; the book's version is their count.
std::span<const SchemaStep> BookSchema();

// Checks that the file is a race book (or an empty file the connection may
// make one of) before anything is written, then brings it up to the last
// step in one transaction: all steps that are missing run, or none do. A
// book already at the last step is only read, so a reader never waits for
// another program's import. Throws BookError for a file that is not a race
// book, for one written by a newer program (more steps than `steps`), for
// one whose tables, columns, indexes, triggers and views are not exactly
// those its version's steps make, and for an old book the connection may
// not upgrade.
void Migrate(SqlConnection& connection, std::span<const SchemaStep> steps);

// PRAGMA user_version: how many steps the book has been through.
int SchemaVersion(SqlConnection& connection);

}  // namespace kongju
