# The ThreadSanitizer build (preset tsan): only the code that runs on more than one thread and
# its tests, so that it stays cheap on a two-core machine. That is the game server, the
# client's HTTP transport and NetManager (net/, with the engine it runs on), and the tests
# named Server*, HttpClient* and NetManager*. pebblequest-server is built too, since the
# server program's tests start it as a child process.
#
# It links only the libraries those tests need (net/ and what lies below it, the server's),
# not the game's screens.

find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

function(pq_add_tsan_tests)
  file(GLOB tsan_test_srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/unit/Server*Test.cpp
    ${CMAKE_SOURCE_DIR}/tests/unit/HttpClient*Test.cpp
    ${CMAKE_SOURCE_DIR}/tests/unit/NetManager*Test.cpp)
  # The client's reading of server replies (core/) runs on the main thread only.
  list(FILTER tsan_test_srcs EXCLUDE REGEX "/ServerReplyTest\\.cpp$")
  add_executable(pq_tsan_tests ${tsan_test_srcs})
  # The tests include their own helpers as "tests/unit/...".
  pq_expose(pq_tsan_tests tests)
  target_link_libraries(pq_tsan_tests PRIVATE pq_net pq_framework pq_protocol pq_engine pq_server
    OpenSSL::Crypto CURL::libcurl Boost::headers spdlog::spdlog Threads::Threads
    GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(pq_tsan_tests pebblequest-server)
  gtest_discover_tests(pq_tsan_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# The libraries are defined further down the top-level list.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pq_add_tsan_tests)
