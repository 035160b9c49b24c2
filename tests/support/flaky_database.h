#pragma once
// A records database that fails while `down` is set, as one does in an outage: every statement
// and transaction throws `message` until `down` is cleared.
//
//   test_support::FlakyDatabase database(server::OpenRecordsDatabase(location));
//   database.down = true;  ...  database.down = false;

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/store/database.h"

namespace test_support {

class FlakyDatabase final : public server::Database {
  public:
    explicit FlakyDatabase(std::unique_ptr<server::Database> real,
                           std::string message = "could not connect to server")
        : real_(std::move(real)), message_(std::move(message)) {}
    std::vector<server::SqlRow> Query(const std::string& sql,
                                      const std::vector<server::SqlValue>& values) override {
        Check();
        return real_->Query(sql, values);
    }
    server::SqlEngine Engine() const override { return real_->Engine(); }
    void Exclusively(const std::function<void(server::SqlRunner&)>& work) override {
        Check();
        real_->Exclusively(work);
    }
    void InOneTransaction(const std::function<void(server::SqlRunner&)>& work) override {
        Check();
        real_->InOneTransaction(work);
    }
    std::atomic<bool> down{false};

  private:
    void Check() const {
        if (down)
            throw std::runtime_error(message_);
    }
    std::unique_ptr<server::Database> real_;
    std::string message_;
};

}  // namespace test_support
