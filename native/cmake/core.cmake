# Qt-free core: commands, dispatcher, base64, path joining, known folders,
# settings and the embedded asset table (all in the static library qoa_core).
find_package(nlohmann_json 3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(QOA_NATIVE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/core-sources.cmake)
target_link_libraries(qoa_core PRIVATE nlohmann_json::nlohmann_json)
if(NOT WIN32)
  target_compile_options(qoa_core PRIVATE -Wall -Wextra)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/assets.cmake)

file(GLOB QOA_CORE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/core/*.test.cpp)
add_executable(qoa_core_tests ${QOA_CORE_TESTS})
target_link_libraries(qoa_core_tests PRIVATE qoa_core nlohmann_json::nlohmann_json
                      PkgConfig::BROTLI GTest::gtest_main)
target_compile_definitions(qoa_core_tests PRIVATE
  QOA_FRONTEND_DIR="${QOA_FRONTEND_DIR}" QOA_PROJECT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/.."
  QOA_FONT_SCRIPTS_DIR="${QOA_FONT_OUT}")
gtest_discover_tests(qoa_core_tests)

# The busy-writer race of the history (bench/history-race/race.cpp): a benchmark, not a test.
add_executable(qoa_history_race ${CMAKE_CURRENT_SOURCE_DIR}/../bench/history-race/race.cpp)
target_link_libraries(qoa_history_race PRIVATE qoa_core nlohmann_json::nlohmann_json)
