# The Qt-free core as the static library qoa_core, one definition for the native
# build and the Windows cross build; each adds what only it needs. QOA_NATIVE_DIR is
# the native project's folder.
set(QOA_CORE_SOURCES
  ${QOA_NATIVE_DIR}/src/core/commands.cpp
  ${QOA_NATIVE_DIR}/src/core/config_home.cpp
  ${QOA_NATIVE_DIR}/src/core/dispatcher.cpp
  ${QOA_NATIVE_DIR}/src/core/fd_io.cpp
  ${QOA_NATIVE_DIR}/src/core/file_state.cpp
  ${QOA_NATIVE_DIR}/src/core/file_version.cpp
  ${QOA_NATIVE_DIR}/src/core/fs_io.cpp
  ${QOA_NATIVE_DIR}/src/core/fs_io_posix.cpp
  ${QOA_NATIVE_DIR}/src/core/fs_io_windows.cpp
  ${QOA_NATIVE_DIR}/src/core/journal_notices.cpp
  ${QOA_NATIVE_DIR}/src/core/journal_record.cpp
  ${QOA_NATIVE_DIR}/src/core/known_folders.cpp
  ${QOA_NATIVE_DIR}/src/core/paths.cpp
  ${QOA_NATIVE_DIR}/src/core/regular_file.cpp
  ${QOA_NATIVE_DIR}/src/core/rollback_journal.cpp
  ${QOA_NATIVE_DIR}/src/core/rollback_journal_windows.cpp
  ${QOA_NATIVE_DIR}/src/core/settings.cpp
  ${QOA_NATIVE_DIR}/src/core/text_fingerprint.cpp
  ${QOA_NATIVE_DIR}/src/core/user_links.cpp
  ${QOA_NATIVE_DIR}/src/core/win/handle_io.cpp)
add_library(qoa_core STATIC ${QOA_CORE_SOURCES})
target_include_directories(qoa_core PUBLIC ${QOA_NATIVE_DIR}/src)
if(WIN32)
  # Wide-character API everywhere; no min/max macros in the way of the standard library.
  target_compile_definitions(qoa_core PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  # Known folders, their memory, and the credential store.
  target_link_libraries(qoa_core PUBLIC shell32 ole32 uuid advapi32)
endif()
