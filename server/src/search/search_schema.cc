#include "corvexa/server/search/search_schema.h"

#include <string>
#include <vector>

namespace corvexa::db {
namespace {

// The text of a column as the index keeps it: without the two control
// characters that mark matches in highlights, so stored text can never
// forge a mark.
std::string clean(const std::string& column) {
  return "replace(replace(coalesce(" + column + ", ''), char(1), ''), char(2), '')";
}

// The plain text of a stored body (the text of every leaf, in order); empty
// for a missing or malformed body, which must never fail the write.
std::string bodyText(const std::string& column) {
  return "CASE WHEN json_valid(" + column +
         ") THEN (SELECT group_concat(value, ' ') FROM json_tree(" + column +
         ") WHERE key = 'text' AND type = 'text') ELSE '' END";
}

struct Source {
  const char* table;    // the content table
  const char* source;   // search_docs.source
  const char* key;      // the column of the record's id
  const char* watched;  // the columns whose change re-indexes the row
  const char* shown;    // when a row is searchable, over alias R
  std::string name;     // the indexed texts, over alias R
  std::string description;
  std::string body;
};

std::string over(std::string text, const std::string& alias) {
  for (size_t at = text.find("R."); at != std::string::npos; at = text.find("R.", at)) {
    text.replace(at, 2, alias + ".");
    at += alias.size() + 1;
  }
  return text;
}

std::vector<Source> sqliteSources() {
  return {
      {"nodes", "node", "id", "name, description, contents, suggestion, applied, rejected",
       "(R.suggestion = 0 OR (R.applied = 1 AND R.rejected = 0))", clean("R.name"),
       clean("R.description"), clean(bodyText("R.contents"))},
      {"areas", "area", "id", "name, description, applied, rejected",
       "(R.applied = 1 AND R.rejected = 0)", clean("R.name"), clean("R.description"), "''"},
      {"resources", "resource", "node_id", "extracted_text",
       "(R.extracted_text IS NOT NULL AND R.extracted_text <> '')", "''", "''",
       clean("R.extracted_text")},
  };
}

constexpr const char* kTokenizer = "tokenize = 'unicode61 remove_diacritics 2'";

// The rows of search_text (and, with `names`, of search_names) for what
// source `s` has stored now.
std::string fillSql(const Source& s, bool names) {
  const std::string src = std::string("'") + s.source + "'";
  std::string sql = "INSERT INTO search_text (rowid, name, description, body) SELECT d.doc_id, " +
                    s.name + ", " + s.description + ", " + s.body + " FROM search_docs d JOIN " +
                    s.table + " R ON R." + s.key + " = d.entity_id WHERE d.source = " + src + ";";
  if (names && s.name != "''") {
    sql += "INSERT INTO search_names (rowid, name) SELECT d.doc_id, " + s.name +
           " FROM search_docs d JOIN " + s.table + " R ON R." + s.key +
           " = d.entity_id WHERE d.source = " + src + ";";
  }
  return sql;
}

// The triggers that keep source `s` indexed from every write on.
std::string triggersSql(const Source& s, bool names) {
  const std::string src = std::string("'") + s.source + "'";
  const std::string key = s.key;
  const bool named = names && s.name != "''";
  const std::string oldDoc =
      "(SELECT doc_id FROM search_docs WHERE entity_id = OLD." + key + " AND source = " + src + ")";
  std::string removeOld = "DELETE FROM search_text WHERE rowid = " + oldDoc + ";";
  if (named) removeOld += "DELETE FROM search_names WHERE rowid = " + oldDoc + ";";
  removeOld +=
      "DELETE FROM search_docs WHERE entity_id = OLD." + key + " AND source = " + src + ";";
  std::string addNew = "INSERT INTO search_docs (mind_id, source, entity_id) SELECT NEW.mind_id, " +
                       src + ", NEW." + key + " WHERE " + over(s.shown, "NEW") +
                       ";"
                       "INSERT INTO search_text (rowid, name, description, body) SELECT"
                       " last_insert_rowid(), " +
                       over(s.name, "NEW") + ", " + over(s.description, "NEW") + ", " +
                       over(s.body, "NEW") + " WHERE " + over(s.shown, "NEW") + ";";
  if (named) {
    addNew += "INSERT INTO search_names (rowid, name) SELECT doc_id, " + over(s.name, "NEW") +
              " FROM search_docs WHERE entity_id = NEW." + key + " AND source = " + src + ";";
  }
  const std::string t = s.table;
  return "CREATE TRIGGER search_" + t + "_added AFTER INSERT ON " + t + " BEGIN " + addNew +
         " END;"
         "CREATE TRIGGER search_" +
         t + "_changed AFTER UPDATE OF " + s.watched + " ON " + t + " BEGIN " + removeOld + addNew +
         " END;"
         "CREATE TRIGGER search_" +
         t + "_removed AFTER DELETE ON " + t + " BEGIN " + removeOld + " END;";
}

std::string sqliteSql() {
  std::string sql =
      "ALTER TABLE resources ADD COLUMN extracted_text TEXT;"
      "CREATE TABLE search_docs ("
      " doc_id INTEGER PRIMARY KEY,"
      " mind_id TEXT NOT NULL,"
      " source TEXT NOT NULL,"
      " entity_id TEXT NOT NULL,"
      " UNIQUE (entity_id, source));"
      "CREATE VIRTUAL TABLE search_text USING fts5(name, description, body, " +
      std::string(kTokenizer) + ", prefix = '2 3');";
  for (const Source& s : sqliteSources()) {
    const std::string src = std::string("'") + s.source + "'";
    // What is stored now, then every change from now on.
    sql += "INSERT INTO search_docs (mind_id, source, entity_id) SELECT R.mind_id, " + src +
           ", R." + s.key + " FROM " + s.table + " R WHERE " + s.shown + ";";
    sql += fillSql(s, false) + triggersSql(s, false);
  }
  return sql;
}

// Completion reads names alone, by the start of a word from the first
// letter on: the names get an FTS5 table of their own with prefix indexes
// of one, two and three letters, and the table of every text loses its
// prefix indexes, which only completion used and which tripled the words
// each write adds. search_docs stays as it is; both tables are rebuilt
// from the stored content and the triggers made anew.
std::string sqliteNamesSql() {
  std::string sql;
  for (const Source& s : sqliteSources()) {
    for (const char* when : {"added", "changed", "removed"}) {
      sql += std::string("DROP TRIGGER search_") + s.table + "_" + when + ";";
    }
  }
  sql +=
      "DROP TABLE search_text;"
      "CREATE VIRTUAL TABLE search_text USING fts5(name, description, body, " +
      std::string(kTokenizer) +
      ");"
      "CREATE VIRTUAL TABLE search_names USING fts5(name, " +
      kTokenizer + ", prefix = '1 2 3');";
  for (const Source& s : sqliteSources()) sql += fillSql(s, true) + triggersSql(s, true);
  return sql;
}

// PostgreSQL: the texts live in search_docs itself, weighted A (name),
// B (description) and C (body) in one tsvector.
constexpr const char* kPostgresSql = R"SQL(
ALTER TABLE resources ADD COLUMN extracted_text TEXT;
CREATE TABLE search_docs (
  doc_id BIGSERIAL PRIMARY KEY,
  mind_id TEXT NOT NULL,
  source TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  document tsvector GENERATED ALWAYS AS (
    setweight(to_tsvector('simple', name), 'A') ||
    setweight(to_tsvector('simple', description), 'B') ||
    setweight(to_tsvector('simple', body), 'C')) STORED,
  UNIQUE (entity_id, source));
CREATE INDEX search_docs_document ON search_docs USING GIN (document);
CREATE INDEX search_docs_mind ON search_docs (mind_id);
CREATE FUNCTION search_clean(t TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE AS
  $$ SELECT replace(replace(coalesce(t, ''), chr(1), ''), chr(2), '') $$;
CREATE FUNCTION search_body_text(doc TEXT) RETURNS TEXT LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN coalesce((SELECT string_agg(v #>> '{}', ' ')
                   FROM jsonb_path_query(doc::jsonb, 'strict $.**.text') v
                   WHERE jsonb_typeof(v) = 'string'), '');
EXCEPTION WHEN others THEN
  RETURN '';
END $$;
CREATE FUNCTION search_nodes_sync() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM search_docs WHERE entity_id = OLD.id AND source = 'node';
  END IF;
  IF TG_OP <> 'DELETE' AND (NEW.suggestion = 0 OR (NEW.applied = 1 AND NEW.rejected = 0)) THEN
    INSERT INTO search_docs (mind_id, source, entity_id, name, description, body)
    VALUES (NEW.mind_id, 'node', NEW.id, search_clean(NEW.name), search_clean(NEW.description),
            search_clean(search_body_text(NEW.contents)));
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER search_nodes_sync AFTER INSERT OR DELETE OR UPDATE OF
  name, description, contents, suggestion, applied, rejected ON nodes
  FOR EACH ROW EXECUTE FUNCTION search_nodes_sync();
CREATE FUNCTION search_areas_sync() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM search_docs WHERE entity_id = OLD.id AND source = 'area';
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.applied = 1 AND NEW.rejected = 0 THEN
    INSERT INTO search_docs (mind_id, source, entity_id, name, description)
    VALUES (NEW.mind_id, 'area', NEW.id, search_clean(NEW.name), search_clean(NEW.description));
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER search_areas_sync AFTER INSERT OR DELETE OR UPDATE OF
  name, description, applied, rejected ON areas
  FOR EACH ROW EXECUTE FUNCTION search_areas_sync();
CREATE FUNCTION search_resources_sync() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM search_docs WHERE entity_id = OLD.node_id AND source = 'resource';
  END IF;
  IF TG_OP <> 'DELETE' AND coalesce(NEW.extracted_text, '') <> '' THEN
    INSERT INTO search_docs (mind_id, source, entity_id, body)
    VALUES (NEW.mind_id, 'resource', NEW.node_id, search_clean(NEW.extracted_text));
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER search_resources_sync AFTER INSERT OR DELETE OR UPDATE OF extracted_text
  ON resources FOR EACH ROW EXECUTE FUNCTION search_resources_sync();
INSERT INTO search_docs (mind_id, source, entity_id, name, description, body)
  SELECT mind_id, 'node', id, search_clean(name), search_clean(description),
         search_clean(search_body_text(contents))
  FROM nodes WHERE suggestion = 0 OR (applied = 1 AND rejected = 0);
INSERT INTO search_docs (mind_id, source, entity_id, name, description)
  SELECT mind_id, 'area', id, search_clean(name), search_clean(description)
  FROM areas WHERE applied = 1 AND rejected = 0;
)SQL";

}  // namespace

Status createSearchIndex(Connection& connection) {
  if (connection.dialect().kind() == SqlDialect::Kind::kPostgres) {
    return connection.execute(kPostgresSql);
  }
  return connection.execute(sqliteSql());
}

Status addSearchNames(Connection& connection) {
  // PostgreSQL matches prefixes in the same tsvector: nothing to change.
  if (connection.dialect().kind() == SqlDialect::Kind::kPostgres) return Status::ok();
  return connection.execute(sqliteNamesSql());
}

}  // namespace corvexa::db
