# Optional sanitizer build: -DVX_SANITIZE=ON adds AddressSanitizer and UndefinedBehaviorSanitizer.
option(VX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VX_SANITIZE)
  target_compile_options(vx_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vx_options INTERFACE -fsanitize=address,undefined)
endif()
