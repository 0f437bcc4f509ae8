// The probe of the page above a fault on Windows: readable means committed,
// neither inaccessible nor a guard page, and asking never touches the page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr std::size_t page = 4096;

struct protection_case {
  const char* name;
  DWORD protection;
  bool readable;
};

constexpr protection_case protection_cases[] = {
    {"read-only", PAGE_READONLY, true},
    {"read-write", PAGE_READWRITE, true},
    {"execute-read", PAGE_EXECUTE_READ, true},
    {"execute-read-write", PAGE_EXECUTE_READWRITE, true},
    {"no access", PAGE_NOACCESS, false},
    {"read-write guard", PAGE_READWRITE | PAGE_GUARD, false},
    {"read-only guard", PAGE_READONLY | PAGE_GUARD, false},
};

// One reserved page after the committed ones, each committed page given the
// protection of its case.
class probe : public testing::Test {
 protected:
  static constexpr std::size_t pages = std::size(protection_cases) + 1;

  void SetUp() override {
    base = static_cast<char*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    for (std::size_t i = 0; i < std::size(protection_cases); ++i) {
      ASSERT_NE(VirtualAlloc(base + i * page, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
      DWORD previous = 0;
      ASSERT_TRUE(VirtualProtect(base + i * page, page, protection_cases[i].protection, &previous));
    }
  }
  void TearDown() override { static_cast<void>(VirtualFree(base, 0, MEM_RELEASE)); }

  char* base = nullptr;
};

TEST_F(probe, tells_readable_pages_by_their_protection) {
  for (std::size_t i = 0; i < std::size(protection_cases); ++i) {
    SCOPED_TRACE(protection_cases[i].name);
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, page - 1}) {
      EXPECT_EQ(platform::probe_readable(base + i * page + offset), protection_cases[i].readable) << offset;
    }
  }
}

TEST_F(probe, leaves_guard_pages_armed) {
  for (std::size_t i = 0; i < std::size(protection_cases); ++i) {
    if ((protection_cases[i].protection & PAGE_GUARD) == 0) continue;
    SCOPED_TRACE(protection_cases[i].name);
    EXPECT_FALSE(platform::probe_readable(base + i * page));
    MEMORY_BASIC_INFORMATION region{};
    ASSERT_EQ(VirtualQuery(base + i * page, &region, sizeof region), sizeof region);
    EXPECT_EQ(region.Protect, protection_cases[i].protection);
  }
}

TEST_F(probe, finds_reserved_or_unmapped_memory_unreadable) {
  EXPECT_FALSE(platform::probe_readable(base + std::size(protection_cases) * page));
  // The first pages of the address space are never mapped.
  EXPECT_FALSE(platform::probe_readable(reinterpret_cast<const void*>(std::uintptr_t{page})));
  EXPECT_FALSE(platform::probe_readable(nullptr));
  // Nor is the top of the user address space, past what VirtualQuery describes.
  EXPECT_FALSE(platform::probe_readable(reinterpret_cast<const void*>(~std::uintptr_t{0} - page)));
}

}  // namespace
