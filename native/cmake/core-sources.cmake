# The Qt-free core's sources, one list for the native build and the Windows
# cross build. QOA_NATIVE_DIR is the native project's folder.
set(QOA_CORE_SOURCES
  ${QOA_NATIVE_DIR}/src/core/commands.cpp
  ${QOA_NATIVE_DIR}/src/core/config_home.cpp
  ${QOA_NATIVE_DIR}/src/core/dispatcher.cpp
  ${QOA_NATIVE_DIR}/src/core/fs_io.cpp
  ${QOA_NATIVE_DIR}/src/core/known_folders.cpp
  ${QOA_NATIVE_DIR}/src/core/paths.cpp
  ${QOA_NATIVE_DIR}/src/core/regular_file.cpp
  ${QOA_NATIVE_DIR}/src/core/settings.cpp)
