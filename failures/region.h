// Handler regions: a raised failure goes to the innermost active one at once.
#pragma once

#include <type_traits>

namespace failures {

using region_body = void (*)(void* context);

// Runs body(context) inside a new innermost handler region. True when the body
// ran to its end; false when a failure left it, which is then the current
// occurrence, delivered to this region. Whatever lay between the raise and the
// region is abandoned without being unwound, so code that may raise holds
// nothing that needs a destructor.
[[nodiscard]] bool run_in_region(region_body body, void* context);

// The template form for a lambda: `if (!completes([&] { ... })) ...`. The
// body object itself lies between the region and any raise inside it, so it
// may hold nothing with a destructor: capture by reference, or values that
// are trivially destructible.
template <class Body>
[[nodiscard]] bool completes(Body&& body) {
  static_assert(std::is_trivially_destructible_v<std::remove_reference_t<Body>>,
                "a raise abandons the body of a region without destroying it: capture nothing that owns");
  return run_in_region([](void* context) { (*static_cast<decltype(&body)>(context))(); }, &body);
}

// What a failure that meets no active region ends in, as a program
// registers its panic action: the lifecycle installs its report at start.
// The action does not return. None installed, the process ends at once with
// status 1, without a report.
using unhandled_action = void (*)();
void set_unhandled_action(unhandled_action action);

// Transfers control to the innermost active region with the current
// occurrence as it stands; with no region active, to the unhandled action.
[[noreturn]] void deliver();

}  // namespace failures
