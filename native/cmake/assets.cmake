# The embedded page: every file under frontend/ (page-libs.json and page-fonts.json
# aside, they name the page libraries and the PDF's fallback fonts), those libraries
# under /libs/ and the fonts as scripts under /libs/fontes/, compressed by qoa_asset_gen and
# looked up through a gperf perfect hash. The glob is re-checked at every build, so a
# new page file needs no registration.
find_program(GPERF_EXECUTABLE gperf REQUIRED)

set(QOA_ASSET_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/assets)
file(MAKE_DIRECTORY ${QOA_ASSET_OUT})

add_executable(qoa_asset_gen ${CMAKE_CURRENT_SOURCE_DIR}/src/assets/generator/asset_gen.cpp)
target_link_libraries(qoa_asset_gen PRIVATE PkgConfig::BROTLI)

file(GLOB_RECURSE QOA_FRONTEND_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
     RELATIVE ${QOA_FRONTEND_DIR} ${QOA_FRONTEND_DIR}/*)
set(QOA_ASSET_MANIFEST "")
set(QOA_ASSET_SOURCES "")
foreach(rel IN LISTS QOA_FRONTEND_FILES)
  # Hidden files (editor and system droppings) are not part of the page.
  if(rel STREQUAL "page-libs.json" OR rel STREQUAL "page-fonts.json" OR rel MATCHES "(^|/)\\.")
    continue()
  endif()
  string(APPEND QOA_ASSET_MANIFEST "/${rel}\t${QOA_FRONTEND_DIR}/${rel}\n")
  list(APPEND QOA_ASSET_SOURCES ${QOA_FRONTEND_DIR}/${rel})
endforeach()

set(QOA_PAGE_LIBS_JSON ${QOA_FRONTEND_DIR}/page-libs.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QOA_PAGE_LIBS_JSON})
file(READ ${QOA_PAGE_LIBS_JSON} qoa_libs_json)
string(JSON qoa_libs_count LENGTH "${qoa_libs_json}")
math(EXPR qoa_libs_last "${qoa_libs_count} - 1")
foreach(i RANGE ${qoa_libs_last})
  string(JSON served MEMBER "${qoa_libs_json}" ${i})
  string(JSON source GET "${qoa_libs_json}" "${served}")
  set(source ${QOA_FRONTEND_DIR}/../${source})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "Page library ${source} is missing: run scripts/install-deps.sh")
  endif()
  string(APPEND QOA_ASSET_MANIFEST "/${served}\t${source}\n")
  list(APPEND QOA_ASSET_SOURCES ${source})
endforeach()

# The PDF's fallback fonts: Debian's font files, each face wrapped in a script that
# adds it to pdfMake.vfs, and an index of what each family draws. The page loads
# them only when a report's text needs them (tools/pdf-fonts/pdf-fonts.js).
find_program(NODE_EXECUTABLE node REQUIRED)
set(QOA_PAGE_FONTS_JSON ${QOA_FRONTEND_DIR}/page-fonts.json)
set(QOA_FONT_TOOL ${QOA_FRONTEND_DIR}/../tools/pdf-fonts/pdf-fonts.js)
set(QOA_FONT_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/fontes)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QOA_PAGE_FONTS_JSON})
file(READ ${QOA_PAGE_FONTS_JSON} qoa_fonts_json)
set(QOA_FONT_FILES "")
set(QOA_FONT_SCRIPTS ${QOA_FONT_OUT}/indice.js)
string(JSON qoa_families LENGTH "${qoa_fonts_json}")
math(EXPR qoa_families_last "${qoa_families} - 1")
foreach(i RANGE ${qoa_families_last})
  string(JSON family MEMBER "${qoa_fonts_json}" ${i})
  foreach(face normal bold italics bolditalics)
    string(JSON font ERROR_VARIABLE no_face GET "${qoa_fonts_json}" "${family}" "${face}")
    if(no_face)
      continue()
    endif()
    if(NOT EXISTS ${font})
      message(FATAL_ERROR "Font ${font} is missing: run scripts/install-deps.sh")
    endif()
    get_filename_component(font_stem ${font} NAME_WE)
    list(APPEND QOA_FONT_FILES ${font})
    list(APPEND QOA_FONT_SCRIPTS ${QOA_FONT_OUT}/${font_stem}.js)
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${QOA_FONT_SCRIPTS}
  COMMAND ${NODE_EXECUTABLE} ${QOA_FONT_TOOL} ${QOA_FONT_OUT}
  DEPENDS ${QOA_FONT_TOOL} ${QOA_PAGE_FONTS_JSON} ${QOA_FONT_FILES}
  COMMENT "Wrapping the PDF's fallback fonts as page scripts"
  VERBATIM)
foreach(script IN LISTS QOA_FONT_SCRIPTS)
  get_filename_component(script_name ${script} NAME)
  string(APPEND QOA_ASSET_MANIFEST "/libs/fontes/${script_name}\t${script}\n")
  list(APPEND QOA_ASSET_SOURCES ${script})
endforeach()

file(CONFIGURE OUTPUT ${QOA_ASSET_OUT}/manifest.txt CONTENT "${QOA_ASSET_MANIFEST}")

add_custom_command(
  OUTPUT ${QOA_ASSET_OUT}/assets.bin ${QOA_ASSET_OUT}/asset_entries.inc ${QOA_ASSET_OUT}/asset_keys.gperf
  COMMAND qoa_asset_gen ${QOA_ASSET_OUT}/manifest.txt ${QOA_ASSET_OUT}
  DEPENDS qoa_asset_gen ${QOA_ASSET_OUT}/manifest.txt ${QOA_ASSET_SOURCES}
  COMMENT "Compressing the page assets"
  VERBATIM)
add_custom_command(
  OUTPUT ${QOA_ASSET_OUT}/asset_hash.inc
  COMMAND ${GPERF_EXECUTABLE} --output-file=${QOA_ASSET_OUT}/asset_hash.inc ${QOA_ASSET_OUT}/asset_keys.gperf
  DEPENDS ${QOA_ASSET_OUT}/asset_keys.gperf
  COMMENT "Building the perfect hash of the asset paths"
  VERBATIM)

# The blob is referred to in place: the assembler copies the file into .rodata.
file(CONFIGURE OUTPUT ${QOA_ASSET_OUT}/asset_blob.cpp CONTENT [=[
// Generated: places the compressed page assets in read-only data.
#if defined(_WIN32)
#define QOA_ASSET_SECTION ".section .rdata,\"dr\"\n"
#define QOA_ASSET_HIDDEN ""
#else
#define QOA_ASSET_SECTION ".section .rodata.qoa_assets,\"a\"\n"
#define QOA_ASSET_HIDDEN ".hidden qoa_asset_blob\n"
#endif
__asm__(
    QOA_ASSET_SECTION
    ".balign 16\n"
    ".globl qoa_asset_blob\n"
    QOA_ASSET_HIDDEN
    "qoa_asset_blob:\n"
    ".incbin \"@QOA_ASSET_OUT@/assets.bin\"\n"
    ".byte 0\n"
    ".previous\n");
]=] @ONLY)
set_source_files_properties(${QOA_ASSET_OUT}/asset_blob.cpp PROPERTIES
  OBJECT_DEPENDS ${QOA_ASSET_OUT}/assets.bin)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/assets/asset_table.cpp PROPERTIES
  OBJECT_DEPENDS "${QOA_ASSET_OUT}/asset_entries.inc;${QOA_ASSET_OUT}/asset_hash.inc")

target_sources(qoa_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/assets/asset_table.cpp
  ${QOA_ASSET_OUT}/asset_blob.cpp
  ${QOA_ASSET_OUT}/asset_entries.inc
  ${QOA_ASSET_OUT}/asset_hash.inc)
target_include_directories(qoa_core PRIVATE ${QOA_ASSET_OUT})
target_link_libraries(qoa_core PUBLIC PkgConfig::BROTLI)
