add_library(qoa_core STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/core_placeholder.cpp)
target_include_directories(qoa_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)

add_executable(qoa_core_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/placeholder.test.cpp)
target_link_libraries(qoa_core_tests PRIVATE qoa_core GTest::gtest_main)
gtest_discover_tests(qoa_core_tests)
