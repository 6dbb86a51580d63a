#include "corvexa/server/db/migrations.h"

namespace corvexa::db {

// Append new steps at the end with the next version number; never edit or
// remove a step that has shipped. The rules are in
// docs/formats/database-schema.md.
const std::vector<Migration>& schemaMigrations() {
  static const std::vector<Migration> migrations = {};
  return migrations;
}

}  // namespace corvexa::db
