// The full-text index of the minds' content, as a schema step.
//
// One row of search_docs per searchable record: an applied item (its name,
// description and the plain text of its body), an applied area (name and
// description), and a resource with text taken from its file (that text, as
// the body). Suggestions still pending and declined ones are left out, so no
// search finds what the mind does not show. Triggers on nodes, areas and
// resources keep the index current inside the same transaction as every
// write, whoever writes; the step indexes the content already stored.
//
// SQLite keeps the words in the FTS5 table search_text (rowid = doc_id),
// and the names once more in search_names for completion; PostgreSQL in a weighted tsvector column
// of search_docs with a GIN index.
#pragma once

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::db {

// Creates the index, its triggers and the column resources.extracted_text,
// and indexes the stored content. Runs inside its migration's transaction.
Status createSearchIndex(Connection& connection);

// SQLite: moves completion to a names-only FTS5 table with prefix indexes
// from one letter, drops the prefix indexes of search_text, and re-indexes
// the stored content. PostgreSQL: nothing to do.
Status addSearchNames(Connection& connection);

}  // namespace corvexa::db
