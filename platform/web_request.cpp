/*
 * Reads the shared state behind a request handle, falling back to empty values when there is none,
 * and drops the body on disposal.
 */
#include "platform/web_request.h"

namespace platform {
namespace {
const std::string kEmpty;
}  // namespace

const std::string& WebRequest::Error() const {
    return state_ ? state_->error : kEmpty;
}

const std::string& WebRequest::Text() const {
    return state_ ? state_->body : kEmpty;
}

std::span<const std::byte> WebRequest::Bytes() const {
    if (!state_)
        return {};
    return std::as_bytes(std::span<const char>(state_->body.data(), state_->body.size()));
}

const std::string& WebRequest::Url() const {
    return state_ ? state_->url : kEmpty;
}

void WebRequest::Dispose() {
    if (!state_)
        return;
    state_->disposed = true;
    // Swapping with a temporary releases the buffer; clear() would usually keep its capacity.
    std::string().swap(state_->body);
}

}  // namespace platform
