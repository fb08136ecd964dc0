#include "schema.hpp"

namespace quorvane::local_service {
namespace {

// Small nested lists (sources, tags, key points, search results) are kept as JSON text in
// their row: they are always read and written whole together with it.
constexpr const char* k_schema_v1 = R"sql(
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    picture TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE tokens (
    hash BLOB PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE topics (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id INTEGER REFERENCES topics(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    icon TEXT,
    expected_info TEXT,
    summary TEXT NOT NULL DEFAULT '',
    points TEXT NOT NULL DEFAULT '[]',
    agent_log TEXT,
    last_scan INTEGER,
    UNIQUE (user_id, name)
);
CREATE INDEX topics_by_parent ON topics(user_id, parent_id, position);
CREATE TABLE feed_items (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
    published_at INTEGER NOT NULL,
    title TEXT NOT NULL,
    summary TEXT NOT NULL,
    source TEXT,
    sources TEXT NOT NULL DEFAULT '[]',
    tags TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX feed_items_by_topic ON feed_items(topic_id, published_at);
CREATE TABLE calendar_events (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
    time TEXT NOT NULL,
    title TEXT NOT NULL,
    tags TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE messages (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
    role TEXT NOT NULL CHECK (role IN ('user', 'assistant')),
    content TEXT NOT NULL,
    task_id TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX messages_by_topic ON messages(topic_id, id);
CREATE TABLE search_progress (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
    query TEXT NOT NULL,
    status TEXT NOT NULL,
    articles TEXT,
    done_urls TEXT,
    urls_to_crawl INTEGER
);
PRAGMA user_version = 1;
)sql";

// Version 2: only Topics need names of their own; folders may share a name with any node. The
// table constraint cannot be dropped, so the table is built anew and a partial index keeps the
// rule for Topics.
constexpr const char* k_schema_v2 = R"sql(
CREATE TABLE topics_v2 (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id INTEGER REFERENCES topics(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    icon TEXT,
    expected_info TEXT,
    summary TEXT NOT NULL DEFAULT '',
    points TEXT NOT NULL DEFAULT '[]',
    agent_log TEXT,
    last_scan INTEGER
);
INSERT INTO topics_v2 SELECT id, user_id, parent_id, position, name, icon, expected_info,
    summary, points, agent_log, last_scan FROM topics;
DROP TABLE topics;
ALTER TABLE topics_v2 RENAME TO topics;
CREATE INDEX topics_by_parent ON topics(user_id, parent_id, position);
CREATE UNIQUE INDEX topic_names ON topics(user_id, name) WHERE icon IS NULL OR icon != 'folder';
PRAGMA user_version = 2;
)sql";

// Version 3: the web agent's articles, their text searchable through an FTS5 index that the
// triggers keep in step (a Topic's deletion cascades to its articles and so to the index), and
// when each feed item arrived, which is what "today's new items" count.
constexpr const char* k_schema_v3 = R"sql(
CREATE TABLE articles (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES topics(id) ON DELETE CASCADE,
    feed_item_id INTEGER REFERENCES feed_items(id) ON DELETE SET NULL,
    url TEXT NOT NULL,
    canonical_url TEXT NOT NULL,
    title TEXT NOT NULL,
    site_name TEXT NOT NULL DEFAULT '',
    text TEXT NOT NULL,
    published_at INTEGER,
    fetched_at INTEGER NOT NULL
);
CREATE INDEX articles_by_topic ON articles(topic_id, canonical_url);
CREATE VIRTUAL TABLE articles_fts USING fts5(title, text, content='articles', content_rowid='id');
CREATE TRIGGER articles_indexed AFTER INSERT ON articles BEGIN
    INSERT INTO articles_fts(rowid, title, text) VALUES (new.id, new.title, new.text);
END;
CREATE TRIGGER articles_unindexed AFTER DELETE ON articles BEGIN
    INSERT INTO articles_fts(articles_fts, rowid, title, text)
        VALUES ('delete', old.id, old.title, old.text);
END;
ALTER TABLE feed_items ADD COLUMN added_at INTEGER;
ALTER TABLE calendar_events ADD COLUMN url TEXT;
PRAGMA user_version = 3;
)sql";

// Version 4: search over Topic names, feed items and conversations, each an FTS5 index over its
// table that triggers keep in step (deletions cascade from a Topic, so they reach the indexes
// too); rows stored before this version are indexed once here. Every index also keeps the
// prefixes of two to four letters, since a search matches its last word as typed so far: a
// short prefix of a common word would otherwise merge the lists of hundreds of words.
constexpr const char* k_schema_v4 = R"sql(
DROP TABLE articles_fts;
CREATE VIRTUAL TABLE articles_fts USING fts5(title, text, content='articles', content_rowid='id',
    prefix='2 3 4');
CREATE VIRTUAL TABLE topics_fts USING fts5(name, content='topics', content_rowid='id',
    prefix='2 3 4');
CREATE TRIGGER topics_indexed AFTER INSERT ON topics BEGIN
    INSERT INTO topics_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE TRIGGER topics_unindexed AFTER DELETE ON topics BEGIN
    INSERT INTO topics_fts(topics_fts, rowid, name) VALUES ('delete', old.id, old.name);
END;
CREATE TRIGGER topics_reindexed AFTER UPDATE OF name ON topics BEGIN
    INSERT INTO topics_fts(topics_fts, rowid, name) VALUES ('delete', old.id, old.name);
    INSERT INTO topics_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE VIRTUAL TABLE feed_items_fts USING fts5(title, summary, content='feed_items',
    content_rowid='id', prefix='2 3 4');
CREATE TRIGGER feed_items_indexed AFTER INSERT ON feed_items BEGIN
    INSERT INTO feed_items_fts(rowid, title, summary) VALUES (new.id, new.title, new.summary);
END;
CREATE TRIGGER feed_items_unindexed AFTER DELETE ON feed_items BEGIN
    INSERT INTO feed_items_fts(feed_items_fts, rowid, title, summary)
        VALUES ('delete', old.id, old.title, old.summary);
END;
CREATE TRIGGER feed_items_reindexed AFTER UPDATE OF title, summary ON feed_items BEGIN
    INSERT INTO feed_items_fts(feed_items_fts, rowid, title, summary)
        VALUES ('delete', old.id, old.title, old.summary);
    INSERT INTO feed_items_fts(rowid, title, summary) VALUES (new.id, new.title, new.summary);
END;
CREATE VIRTUAL TABLE messages_fts USING fts5(content, content='messages', content_rowid='id',
    prefix='2 3 4');
CREATE TRIGGER messages_indexed AFTER INSERT ON messages BEGIN
    INSERT INTO messages_fts(rowid, content) VALUES (new.id, new.content);
END;
CREATE TRIGGER messages_unindexed AFTER DELETE ON messages BEGIN
    INSERT INTO messages_fts(messages_fts, rowid, content) VALUES ('delete', old.id, old.content);
END;
CREATE TRIGGER messages_reindexed AFTER UPDATE OF content ON messages BEGIN
    INSERT INTO messages_fts(messages_fts, rowid, content) VALUES ('delete', old.id, old.content);
    INSERT INTO messages_fts(rowid, content) VALUES (new.id, new.content);
END;
INSERT INTO articles_fts(articles_fts) VALUES ('rebuild');
INSERT INTO topics_fts(topics_fts) VALUES ('rebuild');
INSERT INTO feed_items_fts(feed_items_fts) VALUES ('rebuild');
INSERT INTO messages_fts(messages_fts) VALUES ('rebuild');
PRAGMA user_version = 4;
)sql";

}  // namespace

void prepare_schema(Database& db) {
    // Building a table anew needs foreign keys off, or dropping the old table would delete every
    // row that refers to it; the setting only takes effect outside a transaction.
    db.exec("PRAGMA foreign_keys = OFF");
    {
        Transaction tx(db, TxMode::write);
        const auto version = [&] {
            auto statement = db.prepare("PRAGMA user_version");
            statement.step();
            return statement.int64(0);
        }();
        if (version < 1) db.exec(k_schema_v1);
        if (version < 2) db.exec(k_schema_v2);
        if (version < 3) db.exec(k_schema_v3);
        if (version < 4) db.exec(k_schema_v4);
        // No agent runs at start: whatever a stopped process left mid-run is stale.
        db.run("DELETE FROM search_progress");
        db.run("UPDATE topics SET agent_log = NULL WHERE agent_log IS NOT NULL");
        tx.commit();
    }
    db.exec("PRAGMA foreign_keys = ON");
}

}  // namespace quorvane::local_service
