// libFuzzer target: the dashboard's "authors.json". Any file must load or be refused with one
// std::runtime_error, never crash; a loaded book answers a sign-in.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/scratch_file.h"
#include "server/dashboard/author_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::WriteScratch("authors.json", data, size);
    try {
        const auto book = server::AuthorBook::Load(file);
        (void)book.Verify("editor", "a wrong password");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
