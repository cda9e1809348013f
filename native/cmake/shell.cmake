# The desktop shell over Qt 6 WebEngine and the executable build/qoa.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Network Test Widgets WebEngineCore WebEngineWidgets WebChannel)

set(QOA_SHELL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/shell)

add_library(qoa_shell STATIC
  ${QOA_SHELL_DIR}/app.cpp ${QOA_SHELL_DIR}/app.h
  ${QOA_SHELL_DIR}/box_text.cpp ${QOA_SHELL_DIR}/box_text.h
  ${QOA_SHELL_DIR}/close_listener.cpp ${QOA_SHELL_DIR}/close_listener.h
  ${QOA_SHELL_DIR}/context.cpp ${QOA_SHELL_DIR}/context.h
  ${QOA_SHELL_DIR}/crash_recovery.cpp ${QOA_SHELL_DIR}/crash_recovery.h
  ${QOA_SHELL_DIR}/downloads.cpp ${QOA_SHELL_DIR}/downloads.h
  ${QOA_SHELL_DIR}/journal_notice_box.cpp ${QOA_SHELL_DIR}/journal_notice_box.h
  ${QOA_SHELL_DIR}/host_bridge.cpp ${QOA_SHELL_DIR}/host_bridge.h
  ${QOA_SHELL_DIR}/instance_lock.cpp ${QOA_SHELL_DIR}/instance_lock.h
  ${QOA_SHELL_DIR}/key_repeats.cpp ${QOA_SHELL_DIR}/key_repeats.h
  ${QOA_SHELL_DIR}/lost_commands.cpp ${QOA_SHELL_DIR}/lost_commands.h
  ${QOA_SHELL_DIR}/main_window.cpp ${QOA_SHELL_DIR}/main_window.h
  ${QOA_SHELL_DIR}/orderly_exit.cpp ${QOA_SHELL_DIR}/orderly_exit.h
  ${QOA_SHELL_DIR}/page_operations.cpp ${QOA_SHELL_DIR}/page_operations.h
  ${QOA_SHELL_DIR}/permissions.cpp ${QOA_SHELL_DIR}/permissions.h
  ${QOA_SHELL_DIR}/platform.h
  ${QOA_SHELL_DIR}/plugins.cpp ${QOA_SHELL_DIR}/plugins.h
  ${QOA_SHELL_DIR}/reload.cpp ${QOA_SHELL_DIR}/reload.h
  ${QOA_SHELL_DIR}/running_test.cpp ${QOA_SHELL_DIR}/running_test.h
  ${QOA_SHELL_DIR}/single_instance.cpp ${QOA_SHELL_DIR}/single_instance.h
  ${QOA_SHELL_DIR}/startup.cpp ${QOA_SHELL_DIR}/startup.h
  ${QOA_SHELL_DIR}/user_dirs_shelter.cpp ${QOA_SHELL_DIR}/user_dirs_shelter.h)
if(WIN32)
  target_sources(qoa_shell PRIVATE ${QOA_SHELL_DIR}/platform_windows.cpp)
else()
  target_sources(qoa_shell PRIVATE ${QOA_SHELL_DIR}/platform_posix.cpp)
  # Bringing the window forward on X11 (a second start) speaks to the X server itself.
  find_package(X11 REQUIRED)
  target_link_libraries(qoa_shell PRIVATE X11::X11)
endif()
set_target_properties(qoa_shell PROPERTIES AUTOMOC ON)
target_include_directories(qoa_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(qoa_shell PUBLIC qoa_core
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::WebEngineCore Qt6::WebEngineWidgets Qt6::WebChannel Qt6::Network)
target_compile_options(qoa_shell PRIVATE -Wall -Wextra)

# The host object's page scripts, in their order, built into the program.
qt_add_resources(qoa_shell qoa_host_scripts
  PREFIX /host BASE ${QOA_SHELL_DIR}/host
  FILES ${QOA_SHELL_DIR}/host/core.js ${QOA_SHELL_DIR}/host/dialog.js ${QOA_SHELL_DIR}/host/fs.js
        ${QOA_SHELL_DIR}/host/shell.js ${QOA_SHELL_DIR}/host/updater.js)

# The window icon; re-checked at every build so it is taken in once it exists.
file(GLOB QOA_WINDOW_ICON CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.png)
if(QOA_WINDOW_ICON)
  qt_add_resources(qoa_shell qoa_window_icon
    PREFIX /icons BASE ${CMAKE_CURRENT_SOURCE_DIR}/icons FILES ${QOA_WINDOW_ICON})
endif()

set(QOA_EXE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
if(WIN32)
  # Version block, manifest and icon group: Windows only.
  enable_language(RC)
  list(APPEND QOA_EXE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/qoa.rc)
endif()
add_executable(qoa ${QOA_EXE_SOURCES})
target_link_libraries(qoa PRIVATE qoa_shell)
if(WIN32)
  set_target_properties(qoa PROPERTIES WIN32_EXECUTABLE ON)
  if(MSVC)
    # The resource script carries the one manifest; the linker adds none of its own.
    target_link_options(qoa PRIVATE /MANIFEST:NO)
  endif()
endif()

if(UNIX AND NOT APPLE)
  include(GNUInstallDirs)
  install(TARGETS qoa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/com.korvan.qoa.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  if(QOA_WINDOW_ICON)
    install(FILES ${QOA_WINDOW_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
            RENAME com.korvan.qoa.png)
  endif()
endif()

# Shell tests: headless (offscreen), each test in a process of its own.
file(GLOB QOA_SHELL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/*.test.cpp)
if(QOA_SHELL_TESTS)
  add_executable(qoa_shell_tests ${QOA_SHELL_TESTS})
  target_link_libraries(qoa_shell_tests PRIVATE qoa_shell Qt6::Test GTest::gtest_main)
  # The program itself, for the tests that start it a second time.
  add_dependencies(qoa_shell_tests qoa)
  target_include_directories(qoa_shell_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell)
  target_compile_definitions(qoa_shell_tests PRIVATE
    QOA_WINDOW_ICON_FILE="${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.png"
    QOA_EXECUTABLE_FILE="$<TARGET_FILE:qoa>")
  gtest_discover_tests(qoa_shell_tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1"
    DISCOVERY_TIMEOUT 30)
endif()
