/*
 * Keeps the one attached scanner and the signals in function-local statics, built on first use; a
 * later Attach replaces the earlier scanner and its record together.
 */
#include "core/scanner_link.h"

namespace {

struct Attached {
    engine::Ref<engine::Component> scanner;
    // A bare pointer, handed out only after the scanner Ref is found alive.
    FoundTarget* target = nullptr;
};

Attached& Current() {
    static Attached attached;
    return attached;
}

}  // namespace

ScannerLink::Signals& ScannerLink::Events() {
    static Signals signals;
    return signals;
}

void ScannerLink::Attach(engine::Component& scanner, FoundTarget& target) {
    Current() = {scanner, &target};
}

bool ScannerLink::IsAttached(const engine::Component& scanner) {
    return Current().scanner.TryGet() == &scanner;
}

FoundTarget& ScannerLink::Target() {
    Current().scanner.get();  // throws when none is attached or it has gone
    return *Current().target;
}

FoundTarget* ScannerLink::TryTarget() {
    return Current().scanner ? Current().target : nullptr;
}
