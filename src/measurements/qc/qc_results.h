#pragma once
// The line's results database: every unit as one row of the table `units`, written in one
// transaction, so a station killed at any moment leaves each unit whole or not at all. A job
// keeps it in QCRESULTS.SQLITE in its folder; with QCDATABASE (the job's keyword, or the
// environment variable of that name) set to a PostgreSQL connection string, the units of every
// station go to that server instead, and the server hands out the counters.
//
// The schema (version 1): `schema(version)`, and `units(counter, serial, time, station, job,
// verdict, fs, qts, re, worst_margin, worst_where, thd, rub_buzz, polarity)` with one row per
// job and counter. thd, rub_buzz and polarity stay NULL for a unit whose job does not measure
// them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr const char* kQcResultsName = "QCRESULTS.SQLITE";
constexpr int kQcResultsSchemaVersion = 1;

// One unit as the database keeps it.
struct QcUnitRecord {
  uint32_t counter = 0;
  std::string serial, time, station, job, verdict;  // time "2027-01-04 02:10:08"; PASS, FAIL
  double fs = 0, qts = 0, re = 0, worstMargin = 0;
  std::string worstWhere;
  std::optional<double> thd, rubBuzz, polarity;
};

class QcResults {
 public:
  virtual ~QcResults() = default;
  // The next counter of the job, at least `atLeast`, that no other station is given; 0 and
  // `problem` when the database cannot say.
  virtual uint32_t TakeCounter(const std::string& job, uint32_t atLeast, std::string& problem) = 0;
  // One unit, committed when this returns true.
  virtual bool Store(const QcUnitRecord& unit, std::string& problem) = 0;
  // How a refused unit names the database: its file, or QCDATABASE for a server.
  virtual const char* Name() const = 0;
  // Every unit of the job in counter order.
  virtual bool Units(const std::string& job, std::vector<QcUnitRecord>& units,
                     std::string& problem) = 0;
};

// The database a job's line writes to: `connection` the job's QCDATABASE (or, when empty, the
// environment's); without either, the SQLite file at `sqliteHostPath`. Null and `problem` when it
// cannot be opened. Problems never repeat the connection string (it may hold a password).
std::unique_ptr<QcResults> OpenQcResults(const std::string& connection,
                                         const std::string& sqliteHostPath, std::string& problem);
// The SQLite file, and a PostgreSQL server, by themselves.
std::unique_ptr<QcResults> OpenSqliteResults(const std::string& hostPath, std::string& problem);
std::unique_ptr<QcResults> OpenPostgresResults(const std::string& connection, std::string& problem);
