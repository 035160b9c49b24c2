// PostgreSQL through libpq: a few connections shared by the worker threads, each statement
// sent with its values as parameters (text form), integer columns read back as integers.
// The connection URI may hold a password, so no message here ever repeats it.

#include <libpq-fe.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "server/store/database.h"

namespace server {

namespace {

constexpr std::size_t kConnections = 4;
// Any fixed number: the advisory lock that keeps two instances' schema changes apart.
constexpr const char* kSchemaLockKey = "7412093317";

// Type ids of PostgreSQL's integer types (pg_type.h): int8, int2, int4.
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

// "?1" becomes "$1": the one statement text serves both engines.
std::string NumberedParameters(const std::string& sql) {
    std::string out = sql;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '?' && std::isdigit(static_cast<unsigned char>(out[i + 1]))) {
            out[i] = '$';
        }
    }
    return out;
}

struct ResultCloser {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

std::vector<SqlRow> Run(PGconn* connection, const std::string& sql,
                        const std::vector<SqlValue>& values) {
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
            texts[i] = std::to_string(*number);
            pointers[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string>(&values[i])) {
            pointers[i] = text->c_str();
        }
    }
    const std::string statement = NumberedParameters(sql);
    Result result(PQexecParams(connection, statement.c_str(), static_cast<int>(values.size()),
                               nullptr, pointers.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("PostgreSQL statement failed: " +
                                 Trimmed(PQerrorMessage(connection)));
    }
    std::vector<SqlRow> rows;
    const int row_count = PQntuples(result.get());
    const int column_count = PQnfields(result.get());
    for (int r = 0; r < row_count; ++r) {
        SqlRow row;
        for (int c = 0; c < column_count; ++c) {
            if (PQgetisnull(result.get(), r, c)) {
                row.emplace_back(std::monostate{});
                continue;
            }
            const char* text = PQgetvalue(result.get(), r, c);
            const Oid type = PQftype(result.get(), c);
            if (type == kInt8 || type == kInt4 || type == kInt2) {
                row.emplace_back(std::int64_t{std::strtoll(text, nullptr, 10)});
            } else {
                row.emplace_back(
                    std::string(text, static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void IgnoreNotice(void*, const char*) {}

PGconn* Connect(const std::string& uri) {
    PGconn* connection = PQconnectdb(uri.c_str());
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        const std::string reason = connection ? Trimmed(PQerrorMessage(connection)) : "no memory";
        PQfinish(connection);
        throw std::runtime_error("cannot connect to PostgreSQL: " + reason);
    }
    // "already exists, skipping" and the like are not worth a line on standard error.
    PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
    return connection;
}

class PostgresDatabase final : public Database {
  public:
    explicit PostgresDatabase(const std::string& uri) {
        try {
            for (std::size_t i = 0; i < kConnections; ++i) {
                idle_.push_back(Connect(uri));
            }
        } catch (...) {
            for (PGconn* connection : idle_) {
                PQfinish(connection);
            }
            throw;
        }
    }
    ~PostgresDatabase() override {
        for (PGconn* connection : idle_) {
            PQfinish(connection);
        }
    }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    SqlEngine Engine() const override { return SqlEngine::Postgres; }

    std::vector<SqlRow> Query(const std::string& sql,
                              const std::vector<SqlValue>& values) override {
        Borrowed connection(*this);
        return Run(connection.get(), sql, values);
    }

    void InOneTransaction(const std::function<void(SqlRunner&)>& work) override {
        RunTransaction(work, "");
    }

    void Exclusively(const std::function<void(SqlRunner&)>& work) override {
        RunTransaction(work, std::string("SELECT pg_advisory_xact_lock(") + kSchemaLockKey + ")");
    }

  private:
    // BEGIN, `first` (when given), `work`, COMMIT; ROLLBACK when anything throws.
    void RunTransaction(const std::function<void(SqlRunner&)>& work, const std::string& first) {
        class InTransaction final : public SqlRunner {
          public:
            explicit InTransaction(PGconn* connection) : connection_(connection) {}
            std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& values) override {
                return Run(connection_, sql, values);
            }

          private:
            PGconn* connection_;
        };
        Borrowed connection(*this);
        Run(connection.get(), "BEGIN", {});
        try {
            if (!first.empty()) {
                Run(connection.get(), first, {});
            }
            InTransaction runner(connection.get());
            work(runner);
            Run(connection.get(), "COMMIT", {});
        } catch (...) {
            Result(PQexec(connection.get(), "ROLLBACK"));
            throw;
        }
    }

  private:
    // One connection taken from the pool for one statement or transaction; a connection
    // that broke (the server restarted) is reset before it is used again.
    class Borrowed {
      public:
        explicit Borrowed(PostgresDatabase& owner) : owner_(owner) {
            std::unique_lock lock(owner_.mutex_);
            owner_.returned_.wait(lock, [this] { return !owner_.idle_.empty(); });
            connection_ = owner_.idle_.back();
            owner_.idle_.pop_back();
            lock.unlock();
            if (PQstatus(connection_) != CONNECTION_OK) {
                PQreset(connection_);
            }
        }
        ~Borrowed() {
            {
                std::lock_guard lock(owner_.mutex_);
                owner_.idle_.push_back(connection_);
            }
            owner_.returned_.notify_one();
        }
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        PGconn* get() const { return connection_; }

      private:
        PostgresDatabase& owner_;
        PGconn* connection_ = nullptr;
    };

    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<PGconn*> idle_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri) {
    return std::make_unique<PostgresDatabase>(uri);
}

}  // namespace server
