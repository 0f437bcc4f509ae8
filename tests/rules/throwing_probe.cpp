// A program with one call that may throw, for the test that the build's
// exception-free check finds it: substr's range check.
#include <cstddef>
#include <string_view>

int main(int argc, char** argv) {
  return std::string_view(argv[0]).substr(static_cast<std::size_t>(argc)).empty() ? 0 : 1;
}
