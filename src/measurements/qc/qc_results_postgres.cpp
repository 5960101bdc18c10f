// The results database of several stations: a PostgreSQL server. The connection string goes to
// libpq as the job or the environment gives it; every value goes in as a bound parameter. Each
// unit is one INSERT, a transaction of its own; the counters come from one row per job that
// the server updates atomically.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

#include "measurements/qc/qc_results.h"

namespace {

// PQexec runs the whole string and stops at the first statement that fails. The advisory lock
// belongs to the transaction, so COMMIT releases it and the next waiting station finds the tables
// there. Every statement can run again on a database already set up: the version row goes in only
// while its table is empty.
constexpr const char* kSchema =
    "BEGIN;"
    // Stations that start together would race each other's CREATE: one at a time.
    "SELECT pg_advisory_xact_lock(27027);"
    "CREATE TABLE IF NOT EXISTS schema (version INTEGER NOT NULL);"
    "INSERT INTO schema (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM schema);"
    "CREATE TABLE IF NOT EXISTS counters (job TEXT PRIMARY KEY, counter BIGINT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS units ("
    " counter BIGINT NOT NULL, serial TEXT NOT NULL, time TEXT NOT NULL, station TEXT NOT NULL,"
    " job TEXT NOT NULL, verdict TEXT NOT NULL, fs DOUBLE PRECISION NOT NULL,"
    " qts DOUBLE PRECISION NOT NULL, re DOUBLE PRECISION NOT NULL,"
    " worst_margin DOUBLE PRECISION NOT NULL, worst_where TEXT NOT NULL, thd DOUBLE PRECISION,"
    " rub_buzz DOUBLE PRECISION, polarity DOUBLE PRECISION, UNIQUE (job, counter));"
    "COMMIT;";

// A job's first counter is $2 itself; after that the larger of stored + 1 and $2 wins. With 41
// stored and 45 asked the result is 45, with 50 stored it is 51. The conflicting row is locked
// during the update, so two stations cannot get the same number.
constexpr const char* kTakeCounter =
    "INSERT INTO counters (job, counter) VALUES ($1, $2) ON CONFLICT (job) DO UPDATE SET"
    " counter = GREATEST(counters.counter + 1, excluded.counter) RETURNING counter";

// The placeholders are filled by position: Store must add its parameters in exactly this order. A
// second row for the same job and counter is refused by the table's UNIQUE rule.
constexpr const char* kInsertUnit =
    "INSERT INTO units (counter, serial, time, station, job, verdict, fs, qts, re, worst_margin,"
    " worst_where, thd, rub_buzz, polarity)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)";

// Units reads the columns by index, so a change of this order must be made there too.
constexpr const char* kSelectUnits =
    "SELECT counter, serial, time, station, job, verdict, fs, qts, re, worst_margin, worst_where,"
    " thd, rub_buzz, polarity FROM units WHERE job = $1 ORDER BY counter";

// A result that clears itself.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  // A copy would clear the same PGresult twice.
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  // libpq gives a null result when it runs out of memory or cannot send the command; that counts
  // as failure here.
  bool Ok(ExecStatusType wanted) const { return r_ && PQresultStatus(r_) == wanted; }

 private:
  PGresult* r_;
};

// Seventeen significant digits bring any finite double back unchanged: 0.1 goes out as
// 0.10000000000000001.
std::string ExactText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Parameters as text, a null pointer for SQL NULL.
struct Parameters {
  std::vector<std::string> texts;
  std::vector<bool> null;
  void Add(const std::string& t) { texts.push_back(t), null.push_back(false); }
  void Add(const std::optional<double>& v) {
    // A missing value still takes a place in texts, so that both vectors keep the same indexes.
    texts.push_back(v ? ExactText(*v) : "");
    null.push_back(!v);
  }
  // The pointers lead into texts: they hold only while this object lives and nothing more is added
  // to it.
  std::vector<const char*> Pointers() const {
    std::vector<const char*> p;
    for (size_t i = 0; i < texts.size(); ++i) p.push_back(null[i] ? nullptr : texts[i].c_str());
    return p;
  }
};

class PostgresResults : public QcResults {
 public:
  explicit PostgresResults(PGconn* c) : c_(c) {}
  ~PostgresResults() override { PQfinish(c_); }

  bool Prepare(std::string& problem) {
    // PQexec takes several statements in one string, which PQexecParams does not. The result is
    // that of the last one run, so success means COMMIT was reached.
    const Result r(PQexec(c_, kSchema));
    return r.Ok(PGRES_COMMAND_OK) || Fail(problem);
  }

  uint32_t TakeCounter(const std::string& job, uint32_t atLeast, std::string& problem) override {
    Parameters p;
    p.Add(job);
    p.Add(std::to_string(atLeast));
    const Result r(Exec(kTakeCounter, p));
    if (!r.Ok(PGRES_TUPLES_OK) || PQntuples(r.get()) != 1) {
      Fail(problem);
      return 0;
    }
    return static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), 0, 0), nullptr, 10));
  }

  bool Store(const QcUnitRecord& u, std::string& problem) override {
    Parameters p;
    p.Add(std::to_string(u.counter));
    for (const std::string* t : {&u.serial, &u.time, &u.station, &u.job, &u.verdict}) p.Add(*t);
    for (double v : {u.fs, u.qts, u.re, u.worstMargin}) p.Add(ExactText(v));
    p.Add(u.worstWhere);
    for (const std::optional<double>* v : {&u.thd, &u.rubBuzz, &u.polarity}) p.Add(*v);
    const Result r(Exec(kInsertUnit, p));
    // No transaction is open here, so the server commits the INSERT by itself before it reports
    // success.
    return r.Ok(PGRES_COMMAND_OK) || Fail(problem);
  }

  const char* Name() const override { return "QCDATABASE"; }

  bool Units(const std::string& job, std::vector<QcUnitRecord>& units,
             std::string& problem) override {
    units.clear();
    Parameters p;
    p.Add(job);
    const Result r(Exec(kSelectUnits, p));
    if (!r.Ok(PGRES_TUPLES_OK)) return Fail(problem);
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      auto text = [&](int col) { return std::string(PQgetvalue(r.get(), row, col)); };
      auto real = [&](int col) { return std::strtod(PQgetvalue(r.get(), row, col), nullptr); };
      auto optional = [&](int col) -> std::optional<double> {
        // PQgetvalue gives an empty string for NULL, which strtod would turn into a measured 0.
        if (PQgetisnull(r.get(), row, col)) return std::nullopt;
        return real(col);
      };
      QcUnitRecord u;
      u.counter = static_cast<uint32_t>(std::strtoul(PQgetvalue(r.get(), row, 0), nullptr, 10));
      u.serial = text(1), u.time = text(2), u.station = text(3), u.job = text(4);
      u.verdict = text(5);
      u.fs = real(6), u.qts = real(7), u.re = real(8), u.worstMargin = real(9);
      u.worstWhere = text(10);
      u.thd = optional(11), u.rubBuzz = optional(12), u.polarity = optional(13);
      units.push_back(u);
    }
    return true;
  }

 private:
  PGresult* Exec(const char* sql, const Parameters& p) {
    const std::vector<const char*> values = p.Pointers();
    // Without given types the server infers each parameter's from its place in the statement; the
    // final 0 asks for results as text, which the callers parse.
    return PQexecParams(c_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0);
  }
  // Returns false so that callers can write "ok || Fail(problem)". The message is that of the
  // connection's latest operation, so it must be fetched before another command runs.
  bool Fail(std::string& problem) {
    problem = std::string("the results server: ") + PQerrorMessage(c_);
    while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' '))
      problem.pop_back();
    return false;
  }
  PGconn* c_;
};

}  // namespace

std::unique_ptr<QcResults> OpenPostgresResults(const std::string& connection,
                                               std::string& problem) {
  PGconn* c = PQconnectdb(connection.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    // libpq's message names the server and what went wrong, never the password.
    problem = std::string("the results server: ") + (c ? PQerrorMessage(c) : "no memory");
    while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' '))
      problem.pop_back();
    // A failed connection still leaves an object to free, and its message is freed with it, hence
    // the copy into problem first.
    PQfinish(c);
    return nullptr;
  }
  // The server's notices ("already exists, skipping") are no news to the station.
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  // From here the object owns the connection: when Prepare fails, its destructor closes it, and
  // the server rolls back an unfinished set-up.
  auto results = std::make_unique<PostgresResults>(c);
  if (!results->Prepare(problem)) return nullptr;
  return results;
}
