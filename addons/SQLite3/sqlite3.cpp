// SQLite3: a database file (or ":memory:") and the rows of the SQL run on it.
// SQL goes to SQLite as UTF-8; values the methods take are bound as
// parameters, never pasted into SQL text.
#include <sqlite3.h>

#include "iowrap.hpp"

#include <optional>
#include <variant>

using namespace iowrap;

namespace {

// A column value: text, the bytes of a BLOB, or nil for NULL.
using Value = std::optional<std::variant<std::string, RawBytes>>;
using Row = Ordered<Value>;

struct Database {
    std::string path = ".";
    double timeoutSeconds = 0;
    bool debug = false;
    sqlite3 *db = nullptr;
    std::optional<std::string> error = std::string(sqlite3_errmsg(nullptr));

    Database() = default;
    // A clone starts closed, with the same path and timeout.
    Database(const Database &o) : path(o.path), timeoutSeconds(o.timeoutSeconds), debug(o.debug) {}
    Database &operator=(const Database &) = delete;
    ~Database() { close(); }

    void close() { sqlite3_close_v2(std::exchange(db, nullptr)); }

    // Keeps the outcome of the last call: its message when it failed.
    bool check(int rc) {
        const bool ok = rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE;
        error = ok ? std::nullopt : std::optional<std::string>(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return ok;
    }

    void open() {
        if (db)
            return;
        sqlite3 *handle = nullptr;
        const int rc = sqlite3_open(path.c_str(), &handle);
        db = handle;
        if (check(rc))
            check(sqlite3_busy_timeout(db, static_cast<int>(std::min(timeoutSeconds * 1000, 2147483647.0))));
        else
            close();
    }

    // The rows of every statement of `sql`, in order, up to the first error.
    std::vector<Row> exec(const std::string &sql, const std::vector<std::string> &params = {}) {
        open();
        std::vector<Row> rows;
        const char *next = sql.data(), *end = sql.data() + sql.size();
        while (db && next < end) {
            sqlite3_stmt *stmt = nullptr;
            if (!check(sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &stmt, &next)))
                break;
            if (!stmt) // only blanks or a comment were left
                break;
            for (std::size_t i = 0; i < params.size(); ++i)
                sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                                  SQLITE_TRANSIENT);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                rows.push_back(row(stmt));
            check(rc);
            sqlite3_finalize(stmt);
            if (error)
                break;
        }
        return rows;
    }

    static Row row(sqlite3_stmt *stmt) {
        Row r;
        for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
            Value v;
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                break;
            case SQLITE_BLOB: {
                const auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(stmt, i));
                v = RawBytes(p, p + bytes);
                break;
            }
            default:
                v = std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), bytes);
            }
            r.items.emplace_back(sqlite3_column_name(stmt, i), std::move(v));
        }
        return r;
    }

    // The first column of the rows of a query.
    std::vector<std::string> names(const std::string &sql, const std::string &param) {
        std::vector<std::string> out;
        for (const Row &r : exec(sql, {param}))
            if (const Value &v = r.items.at(0).second; v && std::holds_alternative<std::string>(*v))
                out.push_back(std::get<std::string>(*v));
        return out;
    }
};

// `text` written as the script's writeln writes it.
void say(IoObject *self, const std::string &text) {
    send(self, "writeln", text);
}

// `result`, after showing the failure of the call that made it while debugging.
template <class R>
R traced(IoObject *self, Database &d, R result) {
    if (d.debug && d.error)
        say(self, "*** IoSQLite3 error '" + *d.error + "' ***");
    return result;
}

} // namespace

IOWRAP_ADDON(SQLite3) {
    using D = Native<Database>;
    IoObject *proto = D::addTo(context, "SQLite3");
    D::method(proto, "setPath", [](Database &d, const Bytes &path) { d.path = path.data; });
    D::method(proto, "path", [](Database &d) { return d.path; });
    D::method(proto, "_open", [](IoObject *self, Database &d) {
        d.close(); // a new connection, to the path as it is now
        d.open();
        traced(self, d, 0);
    });
    D::method(proto, "isOpen", [](Database &d) { return d.db != nullptr; });
    D::method(proto, "close", [](Database &d) {
        d.close();
        d.error.reset();
    });
    D::method(proto, "exec", [](IoObject *self, Database &d, const Bytes &sql) {
        if (d.debug)
            say(self, "*** " + sql.data + " ***");
        return traced(self, d, d.exec(sql.data));
    });
    D::method(proto, "debugOn", [](Database &d) { d.debug = true; });
    D::method(proto, "debugOff", [](Database &d) { d.debug = false; });
    D::method(proto, "error", [](Database &d) { return d.error; });
    D::method(proto, "version", [](Database &) { return std::string(SQLITE_VERSION); });
    D::method(proto, "setTimeoutSeconds", [](Database &d, double seconds) {
        if (!(seconds >= 0))
            throw ScriptError("Io Assertion 'SQLite timeout must be a positive number'");
        d.timeoutSeconds = seconds;
    });
    D::method(proto, "timeoutSeconds", [](Database &d) { return d.timeoutSeconds; });
    D::method(proto, "rowsChangedCount", [](Database &d) { return d.db ? sqlite3_changes(d.db) : 0; });
    D::method(proto, "lastInsertRowId", [](Database &d) {
        return d.db ? std::optional(static_cast<std::int64_t>(sqlite3_last_insert_rowid(d.db))) : std::nullopt;
    });
    for (const char *type : {"table", "view"})
        D::method(proto, (std::string(type) + "Names").c_str(), [type](IoObject *self, Database &d) {
            return traced(self, d, d.names("select name from sqlite_master where type = ?1 order by name", type));
        });
    D::method(proto, "columnNamesOfTable", [](IoObject *self, Database &d, const Bytes &table) {
        return traced(self, d, d.names("select name from pragma_table_info(?1) order by cid", table.data));
    });
    D::method(proto, "escapeString", [](Database &, const Bytes &s) {
        std::string out;
        for (char c : s.data)
            out.append(c == '\'' ? 2 : 1, c);
        return out;
    });
}
