# The one place for compiler flags.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "Zentharion is built with GCC (plug-in link flags need it); got ${CMAKE_CXX_COMPILER_ID}")
endif()

add_compile_options(-Wall -Wextra)

# mold links a sanitized test program in a fraction of the default linker's time (over a hundred
# programs per tree); where it is missing the default linker serves.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" ZT_HAVE_MOLD)
if(ZT_HAVE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# ZT_SANITIZE: "address" (address + undefined) or "thread".
set(ZT_SANITIZE "" CACHE STRING "Sanitizer set: address, thread or empty")
if(ZT_SANITIZE STREQUAL "address")
  set(ZT_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(ZT_SANITIZE STREQUAL "thread")
  set(ZT_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(ZT_SANITIZE_FLAGS)
  add_compile_options(${ZT_SANITIZE_FLAGS})
  add_link_options(${ZT_SANITIZE_FLAGS})
endif()
