# Every dependency comes from a Debian 12 package (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(simdjson REQUIRED)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
# The host's HTTP layer runs on libcurl (OpenSSL flavour).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# It undoes the content codings itself (gzip and deflate, br, zstd), so that
# a coded body cut short is seen as cut; the tests encode with them too.
find_package(ZLIB REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# The engine heap's per-thread caches (outside the sanitizer builds).
if(NOT KEL_SANITIZE AND NOT KEL_SANITIZE_THREAD)
  find_package(mimalloc REQUIRED)
endif()
# The script host binds Lua 5.4.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
# The loopback motion service (Tools/DevService) serves HTTP and HTTPS; the
# HTTP layer sets options of the TLS contexts libcurl makes.
find_package(OpenSSL REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(KEL_BUILD_TESTS OR KEL_BUILD_BENCHMARKS)
  find_package(GTest REQUIRED)
  # The HTTP tests compress the bodies their servers send.
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
endif()
if(KEL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
