# ENGINE_SANITIZE=address: AddressSanitizer + UBSan, every finding fatal.
# ENGINE_SANITIZE=thread: ThreadSanitizer, for checking the locks by hand.
set(ENGINE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(ENGINE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(ENGINE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ENGINE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ENGINE_SANITIZE must be empty, address or thread (got '${ENGINE_SANITIZE}')")
endif()
