// Handler regions: a raised failure goes to the innermost active one at once.
#pragma once

namespace failures {

using region_body = void (*)(void* context);

// Runs body(context) inside a new innermost handler region. True when the body
// ran to its end; false when a failure left it, which is then the current
// occurrence, delivered to this region. Whatever lay between the raise and the
// region is abandoned without being unwound, so code that may raise holds
// nothing that needs a destructor.
[[nodiscard]] bool run_in_region(region_body body, void* context);

// The template form for a lambda: `if (!completes([&] { ... })) ...`.
template <class Body>
[[nodiscard]] bool completes(Body&& body) {
  return run_in_region([](void* context) { (*static_cast<decltype(&body)>(context))(); }, &body);
}

// Transfers control to the innermost active region with the current
// occurrence as it stands; with no region active the failure is unhandled.
[[noreturn]] void deliver();

}  // namespace failures
