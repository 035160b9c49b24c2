// PostgreSQL through libpq: a few connections shared by the worker threads, each statement
// sent with its values as parameters (text form), integer columns read back as integers.
// The connection URI may hold a password, so no message here ever repeats it.

#include <libpq-fe.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <map>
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

// One connection and the statements prepared on it (by their text), so a statement the
// server runs again and again is parsed and planned once per connection.
struct Link {
    PGconn* connection = nullptr;
    std::map<std::string, std::string, std::less<>> prepared;  // our text -> statement name
};

// The name of `sql` prepared on `link`, preparing it at first use.
const std::string& Prepared(Link& link, const std::string& sql, int parameters) {
    if (const auto found = link.prepared.find(sql); found != link.prepared.end()) {
        return found->second;
    }
    std::string name = "lumora_" + std::to_string(link.prepared.size());
    Result result(PQprepare(link.connection, name.c_str(), NumberedParameters(sql).c_str(),
                            parameters, nullptr));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw std::runtime_error("PostgreSQL statement failed: " +
                                 Trimmed(PQerrorMessage(link.connection)));
    }
    return link.prepared.emplace(sql, std::move(name)).first->second;
}

// Statements with values (the ones requests run) are prepared once per connection; the
// others (transaction control, schema changes that may hold several statements) are sent
// as they are.
std::vector<SqlRow> Run(Link& link, const std::string& sql, const std::vector<SqlValue>& values) {
    PGconn* connection = link.connection;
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
    const int count = static_cast<int>(values.size());
    Result result(values.empty() ? PQexecParams(connection, NumberedParameters(sql).c_str(), 0,
                                                nullptr, nullptr, nullptr, nullptr, 0)
                                 : PQexecPrepared(connection, Prepared(link, sql, count).c_str(),
                                                  count, pointers.data(), nullptr, nullptr, 0));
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
        links_.resize(kConnections);
        try {
            for (Link& link : links_) {
                link.connection = Connect(uri);
                idle_.push_back(&link);
            }
        } catch (...) {
            for (Link& link : links_) {
                PQfinish(link.connection);
            }
            throw;
        }
    }
    ~PostgresDatabase() override {
        for (Link& link : links_) {
            PQfinish(link.connection);
        }
    }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    SqlEngine Engine() const override { return SqlEngine::Postgres; }

    std::vector<SqlRow> Query(const std::string& sql,
                              const std::vector<SqlValue>& values) override {
        Borrowed connection(*this);
        return Run(connection.link(), sql, values);
    }

    void InOneTransaction(const std::function<void(SqlRunner&)>& work) override {
        RunTransaction(work, "");
    }

    void Exclusively(const std::function<void(SqlRunner&)>& work) override {
        RunTransaction(work, std::string("SELECT pg_advisory_xact_lock(") + kSchemaLockKey + ")");
    }

  private:
    // BEGIN, `first` (when given), `work`, COMMIT; ROLLBACK when anything throws. The
    // statements whose rows nobody reads wait, and go with BEGIN and COMMIT in one round trip
    // (libpq's pipeline mode), unless a query in between needs them sent first.
    void RunTransaction(const std::function<void(SqlRunner&)>& work, const std::string& first) {
        Borrowed connection(*this);
        Pipelined runner(connection.link());
        try {
            if (!first.empty()) {
                runner.Query(first, {});
            }
            work(runner);
            runner.Commit();
        } catch (...) {
            runner.Abandon();
            throw;
        }
    }

    class Pipelined final : public SqlRunner {
      public:
        explicit Pipelined(Link& link) : link_(link) {}
        std::vector<SqlRow> Query(const std::string& sql,
                                  const std::vector<SqlValue>& values) override {
            Send(false);
            return Run(link_, sql, values);
        }
        void Execute(const std::string& sql, const std::vector<SqlValue>& values) override {
            if (values.empty()) {
                Query(sql, values);
                return;
            }
            // Prepared now (once per connection), outside the pipeline.
            const std::string& name = Prepared(link_, sql, static_cast<int>(values.size()));
            held_.push_back({name, values});
        }
        void Commit() { Send(true); }
        void Abandon() {
            PGconn* connection = link_.connection;
            if (PQpipelineStatus(connection) != PQ_PIPELINE_OFF &&
                PQexitPipelineMode(connection) != 1) {
                PQreset(connection);  // a session stuck in a pipeline is started anew
                link_.prepared.clear();
                return;
            }
            if (begun_) {
                Result(PQexec(connection, "ROLLBACK"));
            }
        }

      private:
        struct Held {
            std::string statement;
            std::vector<SqlValue> values;
        };

        // BEGIN (the first time), the held statements and, with `commit`, COMMIT, in one
        // round trip; throws the first statement's error.
        void Send(bool commit) {
            if (begun_ && held_.empty() && !commit) {
                return;
            }
            PGconn* connection = link_.connection;
            std::string error;
            const auto failed = [&] {
                if (error.empty())
                    error = Trimmed(PQerrorMessage(connection));
            };
            if (PQenterPipelineMode(connection) != 1) {
                failed();
                throw std::runtime_error("PostgreSQL statement failed: " + error);
            }
            const auto send_plain = [&](const char* sql) {
                if (PQsendQueryParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) !=
                    1)
                    failed();
            };
            if (!begun_) {
                send_plain("BEGIN");
                begun_ = true;
            }
            std::vector<std::string> texts;
            std::vector<const char*> pointers;
            for (const Held& held : held_) {
                texts.assign(held.values.size(), {});
                pointers.assign(held.values.size(), nullptr);
                for (std::size_t i = 0; i < held.values.size(); ++i) {
                    if (const auto* number = std::get_if<std::int64_t>(&held.values[i])) {
                        texts[i] = std::to_string(*number);
                        pointers[i] = texts[i].c_str();
                    } else if (const auto* text = std::get_if<std::string>(&held.values[i])) {
                        pointers[i] = text->c_str();
                    }
                }
                if (PQsendQueryPrepared(connection, held.statement.c_str(),
                                        static_cast<int>(pointers.size()), pointers.data(), nullptr,
                                        nullptr, 0) != 1)
                    failed();
            }
            held_.clear();
            if (commit) {
                send_plain("COMMIT");
            }
            if (PQpipelineSync(connection) != 1) {
                failed();
            }
            // Each statement's results, then the sync point's; a broken connection ends it.
            while (PQstatus(connection) == CONNECTION_OK) {
                PGresult* result = PQgetResult(connection);
                if (!result) {
                    continue;  // the end of one statement's results
                }
                const ExecStatusType status = PQresultStatus(result);
                if (status == PGRES_FATAL_ERROR && error.empty()) {
                    error = Trimmed(PQresultErrorMessage(result));
                }
                PQclear(result);
                if (status == PGRES_PIPELINE_SYNC) {
                    break;
                }
            }
            if (PQstatus(connection) != CONNECTION_OK) {
                failed();
            }
            if (PQexitPipelineMode(connection) != 1) {
                failed();
            }
            if (!error.empty()) {
                throw std::runtime_error("PostgreSQL statement failed: " + error);
            }
        }

        Link& link_;
        std::vector<Held> held_;
        bool begun_ = false;
    };

  private:
    // One connection taken from the pool for one statement or transaction; a connection
    // that broke (the server restarted) is reset before it is used again.
    class Borrowed {
      public:
        explicit Borrowed(PostgresDatabase& owner) : owner_(owner) {
            std::unique_lock lock(owner_.mutex_);
            owner_.returned_.wait(lock, [this] { return !owner_.idle_.empty(); });
            link_ = owner_.idle_.back();
            owner_.idle_.pop_back();
            lock.unlock();
            if (PQstatus(link_->connection) != CONNECTION_OK) {
                PQreset(link_->connection);
                link_->prepared.clear();  // a new session knows none of them
            }
        }
        ~Borrowed() {
            {
                std::lock_guard lock(owner_.mutex_);
                owner_.idle_.push_back(link_);
            }
            owner_.returned_.notify_one();
        }
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        Link& link() const { return *link_; }

      private:
        PostgresDatabase& owner_;
        Link* link_ = nullptr;
    };

    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Link> links_;
    std::vector<Link*> idle_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri) {
    return std::make_unique<PostgresDatabase>(uri);
}

}  // namespace server
