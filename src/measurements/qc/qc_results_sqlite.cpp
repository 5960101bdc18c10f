// The results database in the job folder: SQLite in write-ahead-log mode, synchronous, so a
// committed unit survives the station's death and a unit half written is rolled back by the
// next opening.
#include <sqlite3.h>

#include <cstdlib>

#include "measurements/qc/qc_results.h"

namespace {

// Every opening runs this, so IF NOT EXISTS keeps the existing tables and their rows. The last
// three REAL columns may be NULL, for a unit without that measurement, and a job can hold each
// counter just once.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS schema (version INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS counters (job TEXT PRIMARY KEY, counter INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS units ("
    " counter INTEGER NOT NULL, serial TEXT NOT NULL, time TEXT NOT NULL, station TEXT NOT NULL,"
    " job TEXT NOT NULL, verdict TEXT NOT NULL, fs REAL NOT NULL, qts REAL NOT NULL,"
    " re REAL NOT NULL, worst_margin REAL NOT NULL, worst_where TEXT NOT NULL,"
    " thd REAL, rub_buzz REAL, polarity REAL, UNIQUE (job, counter));";

// One statement both raises and reads the counter, so two stations sharing the file cannot get the
// same number. A new job starts at ?2; after that the larger of the stored counter plus one and ?2
// wins. With 41 stored, asking for at least 1 gives 42, and asking for at least 100 gives 100.
constexpr const char* kTakeCounter =
    "INSERT INTO counters (job, counter) VALUES (?1, ?2) ON CONFLICT (job) DO UPDATE SET"
    " counter = MAX(counters.counter + 1, excluded.counter) RETURNING counter";

constexpr const char* kInsertUnit =
    "INSERT INTO units (counter, serial, time, station, job, verdict, fs, qts, re, worst_margin,"
    " worst_where, thd, rub_buzz, polarity)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

// The column order matches kInsertUnit, but result columns count from 0 and parameters from 1: thd
// is written as ?12 and read back as column 11.
constexpr const char* kSelectUnits =
    "SELECT counter, serial, time, station, job, verdict, fs, qts, re, worst_margin, worst_where,"
    " thd, rub_buzz, polarity FROM units WHERE job = ?1 ORDER BY counter";

// A prepared statement that finalizes itself.
class Statement {
 public:
  // The result code is not kept. A failed prepare leaves the pointer null, and stepping a null
  // statement gives neither SQLITE_ROW nor SQLITE_DONE, so callers meet the failure at their step.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  // A copy would finalize the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return s_; }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive this call.
  void Text(int i, const std::string& t) {
    sqlite3_bind_text(s_, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  void Real(int i, const std::optional<double>& v) {
    if (v)
      sqlite3_bind_double(s_, i, *v);
    else
      sqlite3_bind_null(s_, i);
  }
  std::string TextAt(int i) const {
    // The pointer belongs to SQLite and lasts only until the next step or the finalize, hence the
    // copy into a string; NULL reads as empty text.
    const unsigned char* t = sqlite3_column_text(s_, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  std::optional<double> RealAt(int i) const {
    // The type is asked first because sqlite3_column_double turns NULL into 0, which would look
    // like a measured zero.
    if (sqlite3_column_type(s_, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(s_, i);
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

class SqliteResults : public QcResults {
 public:
  explicit SqliteResults(sqlite3* db) : db_(db) {}
  // The object owns the connection. Statements are locals of the methods, so they are finalized
  // before this close, which would otherwise be refused.
  ~SqliteResults() override { sqlite3_close(db_); }

  bool Prepare(std::string& problem) {
    // Another station's transaction is waited for, not taken as a fault.
    sqlite3_busy_timeout(db_, 30000);
    // These go before BEGIN, since SQLite does not switch to write-ahead logging inside a
    // transaction. FULL syncs the log at each commit, which NORMAL would not do in this mode.
    if (!Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", problem)) return false;
    // The write lock is taken before the version is looked at, so two stations opening a new file
    // together cannot both find it empty and both insert a version.
    if (!Exec("BEGIN IMMEDIATE", problem)) return false;
    if (!Exec(kSchema, problem)) return Rollback();
    Statement version(db_, "SELECT version FROM schema");
    int step = sqlite3_step(version.get());
    // No row means the schema table was just created, or never filled, and this program's version
    // goes in. A row must hold exactly that version.
    if (step == SQLITE_DONE) {
      Statement insert(db_, "INSERT INTO schema (version) VALUES (?1)");
      sqlite3_bind_int(insert.get(), 1, kQcResultsSchemaVersion);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) return Fail(problem) && Rollback();
    } else if (step != SQLITE_ROW ||
               sqlite3_column_int(version.get(), 0) != kQcResultsSchemaVersion) {
      problem = "the results database has another schema version";
      return Rollback();
    }
    // A COMMIT that fails can leave the transaction open, so it is ended here; Rollback returns
    // false, which becomes the result.
    return Exec("COMMIT", problem) || Rollback();
  }

  // Returns 0 with the problem set when no counter could be taken; QcStart relies on that 0 to
  // tell that nothing was measured.
  uint32_t TakeCounter(const std::string& job, uint32_t atLeast, std::string& problem) override {
    Statement take(db_, kTakeCounter);
    take.Text(1, job);
    sqlite3_bind_int64(take.get(), 2, atLeast);
    if (sqlite3_step(take.get()) != SQLITE_ROW) {
      Fail(problem);
      return 0;
    }
    return static_cast<uint32_t>(sqlite3_column_int64(take.get(), 0));
  }

  // A counter already stored for the job breaks the UNIQUE rule, so the step does not end in
  // SQLITE_DONE and the call returns false.
  bool Store(const QcUnitRecord& u, std::string& problem) override {
    if (!Exec("BEGIN IMMEDIATE", problem)) return false;
    Statement insert(db_, kInsertUnit);
    sqlite3_bind_int64(insert.get(), 1, u.counter);
    // The array order is the column order: serial goes to ?2 and verdict to ?6. The reals below
    // follow the same way, from ?7 to ?10.
    const std::string* texts[] = {&u.serial, &u.time, &u.station, &u.job, &u.verdict};
    for (int i = 0; i < 5; ++i) insert.Text(2 + i, *texts[i]);
    const double reals[] = {u.fs, u.qts, u.re, u.worstMargin};
    // SQLite stores a NaN as NULL, which these NOT NULL columns refuse, so the four figures must
    // be real numbers.
    for (int i = 0; i < 4; ++i) sqlite3_bind_double(insert.get(), 7 + i, reals[i]);
    insert.Text(11, u.worstWhere);
    insert.Real(12, u.thd);
    insert.Real(13, u.rubBuzz);
    insert.Real(14, u.polarity);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return Fail(problem) && Rollback();
    return Exec("COMMIT", problem) || Rollback();
  }

  const char* Name() const override { return kQcResultsName; }

  bool Units(const std::string& job, std::vector<QcUnitRecord>& units,
             std::string& problem) override {
    units.clear();
    Statement select(db_, kSelectUnits);
    select.Text(1, job);
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
      QcUnitRecord u;
      u.counter = static_cast<uint32_t>(sqlite3_column_int64(select.get(), 0));
      std::string* texts[] = {&u.serial, &u.time, &u.station, &u.job, &u.verdict};
      for (int i = 0; i < 5; ++i) *texts[i] = select.TextAt(1 + i);
      double* reals[] = {&u.fs, &u.qts, &u.re, &u.worstMargin};
      for (int i = 0; i < 4; ++i) *reals[i] = sqlite3_column_double(select.get(), 6 + i);
      u.worstWhere = select.TextAt(10);
      u.thd = select.RealAt(11);
      u.rubBuzz = select.RealAt(12);
      u.polarity = select.RealAt(13);
      units.push_back(u);
    }
    // The loop also ends on an error. The units read until then stay in the list, so only a true
    // result means it is complete.
    return step == SQLITE_DONE || Fail(problem);
  }

 private:
  bool Exec(const char* sql, std::string& problem) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(problem);
  }
  // Returns false so that callers can write "|| Fail(problem)". It must run before another call on
  // the connection replaces SQLite's message.
  bool Fail(std::string& problem) {
    problem = std::string("the results database: ") + sqlite3_errmsg(db_);
    return false;
  }
  bool Rollback() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  sqlite3* db_;
};

}  // namespace

std::unique_ptr<QcResults> OpenSqliteResults(const std::string& hostPath, std::string& problem) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    problem = std::string("the results database: ") + (db ? sqlite3_errmsg(db) : "no memory");
    // SQLite usually hands out a connection even when opening fails, and it must still be closed;
    // closing a null one does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // From here the object owns the connection, so a failed Prepare closes it on the way out.
  auto results = std::make_unique<SqliteResults>(db);
  if (!results->Prepare(problem)) return nullptr;
  return results;
}

std::unique_ptr<QcResults> OpenQcResults(const std::string& connection,
                                         const std::string& sqliteHostPath, std::string& problem) {
  std::string server = connection;
  // The caller's connection comes first, then the environment variable, then the SQLite file. A
  // variable set to nothing counts as not set.
  if (server.empty()) {
    const char* fromEnvironment = std::getenv("QCDATABASE");
    if (fromEnvironment) server = fromEnvironment;
  }
  if (!server.empty()) return OpenPostgresResults(server, problem);
  return OpenSqliteResults(sqliteHostPath, problem);
}
